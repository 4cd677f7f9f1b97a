# Release packaging: the install layout of the Debian package (executable,
# desktop entry, icons, AppStream metadata, manual page, changelog and
# copyright) and the CPack settings that make it. scripts/package.sh drives it
# together with the update archive.
set(NB_PACKAGE_NAME "nebulark-companion")
string(TIMESTAMP NB_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP NB_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(_gen ${CMAKE_BINARY_DIR}/generated/packaging)
# A game's program: Debian keeps those in /usr/games, on every user's PATH.
set(NB_DESKTOP_EXEC "${NB_PACKAGE_NAME}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/nebulark-companion.desktop.in
               ${_gen}/${NB_APP_IDENTIFIER}.desktop @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/metainfo.xml.in
               ${_gen}/${NB_APP_IDENTIFIER}.metainfo.xml @ONLY)
# A self-updating application directory for all users lives here; pkexec
# shows this policy's message when its helper asks to install an update
# (elsewhere pkexec asks with its generic text).
set(NB_SYSTEM_APP_DIR "/opt/${NB_PACKAGE_NAME}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/update-helper.policy.in
               ${_gen}/${NB_APP_IDENTIFIER}.update.policy @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/nebulark-companion.6 ${_gen}/${NB_PACKAGE_NAME}.6 @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${_gen}/changelog @ONLY)
# Debian wants both compressed with gzip -9n (no name, no time stamp).
foreach(_doc ${NB_PACKAGE_NAME}.6 changelog)
  add_custom_command(OUTPUT ${_gen}/${_doc}.gz
                     COMMAND gzip -9nc ${_gen}/${_doc} > ${_gen}/${_doc}.gz
                     DEPENDS ${_gen}/${_doc} VERBATIM)
endforeach()
add_custom_target(nb_package_docs ALL DEPENDS ${_gen}/${NB_PACKAGE_NAME}.6.gz ${_gen}/changelog.gz)

if(TARGET nebulark-companion)
  install(TARGETS nebulark-companion RUNTIME DESTINATION games)
endif()
install(FILES ${_gen}/${NB_APP_IDENTIFIER}.desktop DESTINATION share/applications)
install(FILES ${_gen}/${NB_APP_IDENTIFIER}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${_gen}/${NB_APP_IDENTIFIER}.update.policy DESTINATION share/polkit-1/actions)
install(FILES ${_gen}/${NB_PACKAGE_NAME}.6.gz DESTINATION share/man/man6)
install(FILES ${_gen}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION share/doc/${NB_PACKAGE_NAME})
# icons/NxN.png -> the hicolor theme; "@2x" variants are skipped.
file(GLOB _icons ${PROJECT_SOURCE_DIR}/icons/*x*.png)
foreach(_icon ${_icons})
  get_filename_component(_size ${_icon} NAME_WE)
  if(_size MATCHES "^[0-9]+x[0-9]+$")
    install(FILES ${_icon} DESTINATION share/icons/hicolor/${_size}/apps
            RENAME ${NB_APP_IDENTIFIER}.png)
  endif()
endforeach()

# `make package` builds everything first; cpack then only installs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME ${NB_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${NB_VERSION})
set(CPACK_PACKAGE_VENDOR "Nebulark")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ambient idle desktop client for Nebulark")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Nebulark Companion is a small desktop client for the online idle space game
Nebulark: a narrow bar that stays above other windows and shows the pilot's
status, the arrival countdown of a flight and the gold balance at a glance,
with a tray icon. Panels under the bar fly, trade at the station shop, read
the event log and keep alarms for cooldowns and arrivals.")
set(CPACK_PACKAGE_CONTACT "Nebulark <support@nebulark.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web engine's sandbox for the web process; the engine's library depends
# on them today, but the program cannot start its page without them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
set(CPACK_STRIP_FILES ON)
include(CPack)
