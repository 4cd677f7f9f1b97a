# The backend base URL must lie inside the HTTP allow-list that the game web
# site setting yields (host/operations/permission_set.cpp), or the host
# refuses every request the page makes to it. Checked when the build is
# configured, so that such a pair of settings never builds quietly.
#
# The allow-list: plain http to localhost, 127.0.0.1, 192.168.*.* and
# 10.*.*.* on any port; https to the web site's host and its subdomains, on
# the web site's port (a port the site's scheme takes by default means 443).
# Also run in script mode by tests (backend_scope_test.cmake).

# Sets `out_var` to "" when `backend` lies inside the allow-list of
# `website`, else to the reason.
function(nb_backend_scope_problem backend website out_var)
  set(problem "")
  set(url_regex "^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#]*)(.*)$")
  if(NOT backend MATCHES "${url_regex}")
    set(${out_var} "it is not an absolute URL" PARENT_SCOPE)
    return()
  endif()
  string(TOLOWER "${CMAKE_MATCH_1}" scheme)
  set(authority "${CMAKE_MATCH_2}")
  _nb_split_authority("${authority}" host port)
  if(NOT website MATCHES "${url_regex}")
    set(${out_var} "the web site is not an absolute URL" PARENT_SCOPE)
    return()
  endif()
  string(TOLOWER "${CMAKE_MATCH_1}" site_scheme)
  _nb_split_authority("${CMAKE_MATCH_2}" site_host site_port)
  if(site_port STREQUAL "" OR (site_scheme STREQUAL "https" AND site_port STREQUAL "443")
     OR (site_scheme STREQUAL "http" AND site_port STREQUAL "80"))
    set(site_port "443")
  endif()

  if(scheme STREQUAL "http")
    if(host MATCHES "^(localhost|127\\.0\\.0\\.1|192\\.168\\.[0-9]+\\.[0-9]+|10\\.[0-9]+\\.[0-9]+\\.[0-9]+)$")
      set(${out_var} "" PARENT_SCOPE)
      return()
    endif()
    set(problem "plain http reaches only this computer and private networks, and ${host} is neither")
  elseif(scheme STREQUAL "https")
    if(port STREQUAL "")
      set(port "443")
    endif()
    string(LENGTH "${site_host}" site_length)
    string(LENGTH "${host}" length)
    set(subdomain FALSE)
    if(length GREATER site_length)
      math(EXPR start "${length} - ${site_length} - 1")
      string(SUBSTRING "${host}" ${start} -1 tail)
      if(tail STREQUAL ".${site_host}")
        set(subdomain TRUE)
      endif()
    endif()
    if(NOT (host STREQUAL site_host OR subdomain))
      set(problem "https reaches only ${site_host} and its subdomains, and ${host} is neither")
    elseif(NOT port STREQUAL site_port)
      set(problem "https reaches only port ${site_port}, and the backend is on port ${port}")
    endif()
  else()
    set(problem "its scheme ${scheme} is neither http nor https")
  endif()
  set(${out_var} "${problem}" PARENT_SCOPE)
endfunction()

# host (lower case) and port ("" when none) of an authority without user info.
function(_nb_split_authority authority host_var port_var)
  string(REGEX REPLACE "^.*@" "" authority "${authority}")
  string(TOLOWER "${authority}" authority)
  if(authority MATCHES "^(\\[[^]]*\\])(:([0-9]*))?$" OR authority MATCHES "^([^:]*)(:([0-9]*))?$")
    set(host "${CMAKE_MATCH_1}")
    set(port "${CMAKE_MATCH_3}")
  else()
    set(host "${authority}")
    set(port "")
  endif()
  string(REGEX REPLACE "^0+([0-9])" "\\1" port "${port}")
  set(${host_var} "${host}" PARENT_SCOPE)
  set(${port_var} "${port}" PARENT_SCOPE)
endfunction()

# Stops the configuration when NB_BACKEND_URL lies outside the allow-list.
function(nb_check_backend_scope)
  nb_backend_scope_problem("${NB_BACKEND_URL}" "${NB_WEBSITE_URL}" problem)
  if(NOT problem STREQUAL "")
    message(FATAL_ERROR
      "NB_BACKEND_URL (${NB_BACKEND_URL}) lies outside the HTTP allow-list that NB_WEBSITE_URL "
      "(${NB_WEBSITE_URL}) gives: ${problem}. The program would refuse every request to its "
      "backend; set the two settings so that the backend is the web site's host or one of its "
      "subdomains on the web site's port.")
  endif()
endfunction()
