# Release packaging: the install layout of the Debian package (executable,
# desktop entry, icons, AppStream metadata) and the CPack settings that make
# it. scripts/package.sh drives it together with the update archive.
set(NB_PACKAGE_NAME "nebulark-companion")
string(TIMESTAMP NB_RELEASE_DATE "%Y-%m-%d" UTC)

set(_gen ${CMAKE_BINARY_DIR}/generated/packaging)
# Installed on the system PATH by the package.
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

if(TARGET nebulark-companion)
  install(TARGETS nebulark-companion RUNTIME DESTINATION bin)
endif()
install(FILES ${_gen}/${NB_APP_IDENTIFIER}.desktop DESTINATION share/applications)
install(FILES ${_gen}/${NB_APP_IDENTIFIER}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${_gen}/${NB_APP_IDENTIFIER}.update.policy DESTINATION share/polkit-1/actions)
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Nebulark Companion - ambient idle desktop client")
set(CPACK_PACKAGE_CONTACT "Nebulark <support@nebulark.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
