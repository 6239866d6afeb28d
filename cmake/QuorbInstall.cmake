# cmake --install: the programs, both libraries with their headers, their
# pkg-config files and a CMake package. The desktop files are in data/.
# cpack -G DEB packs the same install into a Debian package.
foreach(program quorbply quorbenc quorbdump quorbselfplay dispdib wing32)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(quorb_library_targets quorb quorbblit)
if(QUORB_BUILD_SHARED)
  list(APPEND quorb_library_targets quorb_shared quorbblit_shared)
else()
  set_target_properties(quorb PROPERTIES EXPORT_NAME quorb)
  set_target_properties(quorbblit PROPERTIES EXPORT_NAME quorbblit)
endif()
install(TARGETS ${quorb_library_targets} EXPORT QuorbTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/quorb/quorb.h include/quorb/quorbblit.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorb)

# The pkg-config files name the prefix the install really goes to, which a
# package build chooses only then.
install(CODE "
  set(PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  foreach(UNIT quorb quorbblit)
    set(SOURCE \"${CMAKE_SOURCE_DIR}/cmake/\${UNIT}.pc.in\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/pkg_config_file.cmake\")
  endforeach()")

include(CMakePackageConfigHelpers)
set(quorb_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quorb)
install(EXPORT QuorbTargets NAMESPACE Quorb:: DESTINATION ${quorb_package_dir})
configure_package_config_file(cmake/QuorbConfig.cmake.in ${CMAKE_BINARY_DIR}/QuorbConfig.cmake
  INSTALL_DESTINATION ${quorb_package_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QuorbConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QuorbConfig.cmake ${CMAKE_BINARY_DIR}/QuorbConfigVersion.cmake
  DESTINATION ${quorb_package_dir})

# The Debian package: one package with everything above; its dependencies
# come from dpkg-shlibdeps, and its shared libraries get a shlibs file and
# ldconfig runs after install and removal.
set(CPACK_PACKAGE_NAME quorbply)
set(CPACK_PACKAGE_VENDOR "QuorbPly developers")
set(CPACK_PACKAGE_CONTACT "QuorbPly developers <quorbply@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player, decoder library and tools for Quorbel video files")
set(CPACK_PACKAGE_DESCRIPTION "QuorbPly plays Quorbel video files (.Qrb): palettised animation with up to
seven sound tracks. The package holds the player, the decoder library
libquorb and the blit library libquorbblit with their headers, pkg-config
files and CMake package, the tools quorbenc, quorbdump and quorbselfplay,
and the desktop integration: menu entry, MIME type and thumbnailer.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
