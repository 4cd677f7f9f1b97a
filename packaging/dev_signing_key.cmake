# A development build without an update key gets a throwaway one: the key
# pair is made once in the build directory (never in the repository), the
# program accepts what it signs, and scripts/package.sh signs with it, so
# `make package` output served by the local game server installs. Release
# builds always name their key with NB_UPDATE_PUBKEY.
if(NB_DEVELOPMENT_BUILD AND NB_UPDATE_PUBKEY STREQUAL "")
  set(_keydir ${CMAKE_BINARY_DIR}/dev-signing-key)
  if(NOT EXISTS ${_keydir}/minisign.pub)
    find_program(NB_MINISIGN minisign)
    if(NB_MINISIGN)
      file(MAKE_DIRECTORY ${_keydir})
      execute_process(COMMAND ${NB_MINISIGN} -G -W -p ${_keydir}/minisign.pub
                              -s ${_keydir}/minisign.key
                      INPUT_FILE /dev/null OUTPUT_QUIET ERROR_QUIET)
    endif()
  endif()
  if(EXISTS ${_keydir}/minisign.pub)
    execute_process(COMMAND base64 -w0 ${_keydir}/minisign.pub
                    OUTPUT_VARIABLE _pub OUTPUT_STRIP_TRAILING_WHITESPACE)
    # A normal variable: the cache setting stays empty, so the key can be
    # set later without a stale default.
    set(NB_UPDATE_PUBKEY "${_pub}")
    message(STATUS "Updates signed with the development key in ${_keydir} are accepted")
  endif()
endif()
