# Run by cmake --install: writes the desktop entry with the programs' folder of
# this installation, which is known only now (--prefix may differ from the
# configured prefix). MOXEL_DESKTOP_TEMPLATE and MOXEL_BINDIR_RELATIVE are set
# by the install(CODE) that includes this script.
set(MOXEL_PREFIX "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
if(IS_ABSOLUTE "${MOXEL_BINDIR_RELATIVE}")
  set(MOXEL_BINDIR "${MOXEL_BINDIR_RELATIVE}")
else()
  set(MOXEL_BINDIR "${CMAKE_INSTALL_PREFIX}/${MOXEL_BINDIR_RELATIVE}")
endif()
set(MOXEL_DESKTOP_FILE "${MOXEL_PREFIX}/${MOXEL_DATADIR_RELATIVE}/applications/moxel.desktop")
configure_file("${MOXEL_DESKTOP_TEMPLATE}" "${MOXEL_DESKTOP_FILE}" @ONLY)
message(STATUS "Installing: ${MOXEL_DESKTOP_FILE}")
