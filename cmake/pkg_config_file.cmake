# Run by the install step for each library: writes its pkg-config file for
# the prefix the install really goes to (a package build installs elsewhere
# than the build was configured for), straight into the install tree.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(QUORB_PC_${dir} "${${dir}}")
  else()
    set(QUORB_PC_${dir} "\${prefix}/${${dir}}")
  endif()
endforeach()
set(QUORB_PC_PREFIX "${PREFIX}")
if(IS_ABSOLUTE "${LIBDIR}")
  set(pc_dir "$ENV{DESTDIR}${LIBDIR}/pkgconfig")
else()
  set(pc_dir "$ENV{DESTDIR}${PREFIX}/${LIBDIR}/pkgconfig")
endif()
message(STATUS "Installing: ${pc_dir}/${UNIT}.pc")
configure_file("${SOURCE}" "${pc_dir}/${UNIT}.pc" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${pc_dir}/${UNIT}.pc")
