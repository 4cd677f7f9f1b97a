# cmake -P backend_scope_test.cmake: the configure-time check of the backend
# base URL against the allow-list of the web site setting.
include(${CMAKE_CURRENT_LIST_DIR}/backend_scope.cmake)

# backend | web site | inside the allow-list
set(cases
  "http://127.0.0.1:47800|http://127.0.0.1:47800|YES"
  "http://localhost:1|https://nebulark.example|YES"
  "http://10.1.2.3:8080|https://nebulark.example|YES"
  "http://192.168.0.7|https://nebulark.example|YES"
  "https://localhost:47443|https://localhost:47443|YES"
  "https://api.nebulark.example|https://nebulark.example|YES"
  "https://api.nebulark.example:443|https://nebulark.example/|YES"
  "https://api.nebulark.example|https://nebulark.example:443|YES"
  "https://a.b.nebulark.example:8443|https://www:pw@nebulark.example:8443/path|YES"
  "https://API.Nebulark.Example|https://nebulark.example|YES"
  "https://localhost:47443|https://localhost|NO"
  "https://localhost|https://localhost:47443|NO"
  "https://api.other.example|https://nebulark.example|NO"
  "https://evilnebulark.example|https://nebulark.example|NO"
  "https://nebulark.example.evil|https://nebulark.example|NO"
  "http://nebulark.example|https://nebulark.example|NO"
  "ftp://nebulark.example|https://nebulark.example|NO"
  "nebulark.example|https://nebulark.example|NO"
)
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 backend)
  list(GET parts 1 website)
  list(GET parts 2 expected)
  nb_backend_scope_problem("${backend}" "${website}" problem)
  if(problem STREQUAL "")
    set(inside YES)
  else()
    set(inside NO)
  endif()
  if(NOT inside STREQUAL expected)
    message(SEND_ERROR "${backend} with web site ${website}: expected ${expected}, got ${inside} (${problem})")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# A refused pair stops the configuration with both settings named.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DNB_BACKEND_URL=https://localhost:47443 -DNB_WEBSITE_URL=https://localhost
          -P ${CMAKE_CURRENT_LIST_DIR}/backend_scope_check.cmake
  RESULT_VARIABLE status ERROR_VARIABLE output)
if(status EQUAL 0)
  message(SEND_ERROR "a backend off the allow-list was accepted")
endif()
string(REGEX REPLACE "[ \n]+" " " output "${output}")
foreach(needle "NB_BACKEND_URL (https://localhost:47443)" "NB_WEBSITE_URL (https://localhost)"
               "only port 443, and the backend is on port 47443")
  string(FIND "${output}" "${needle}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "the refusal does not say \"${needle}\": ${output}")
  endif()
endforeach()
