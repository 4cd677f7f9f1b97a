# cmake -DNB_BACKEND_URL=… -DNB_WEBSITE_URL=… -P backend_scope_check.cmake:
# the check the configuration runs, on its own.
include(${CMAKE_CURRENT_LIST_DIR}/backend_scope.cmake)
nb_check_backend_scope()
