# Core libraries use the standard library and base/ only: a core target that links
# anything else (a platform module, the application, a system library) stops the
# configuration, so a layering mistake cannot slip into the build.
#
# moxel_core_libraries(TARGET...) marks targets as core; moxel_check_core_links()
# runs once every folder has been added.

define_property(GLOBAL PROPERTY MOXEL_CORE_TARGETS
  BRIEF_DOCS "Targets that may link only each other"
  FULL_DOCS "Libraries of the recognition core and the record formats.")

function(moxel_core_libraries)
  set_property(GLOBAL APPEND PROPERTY MOXEL_CORE_TARGETS ${ARGN})
endfunction()

function(moxel_check_core_links)
  get_property(vCore GLOBAL PROPERTY MOXEL_CORE_TARGETS)
  foreach(strTarget IN LISTS vCore)
    if(NOT TARGET ${strTarget})
      message(FATAL_ERROR "core library ${strTarget} is named but not defined")
    endif()
    get_target_property(vLinks ${strTarget} LINK_LIBRARIES)
    get_target_property(vInterface ${strTarget} INTERFACE_LINK_LIBRARIES)
    foreach(strLink IN LISTS vLinks vInterface)
      if(strLink STREQUAL "" OR strLink MATCHES "NOTFOUND$")
        continue()
      endif()
      # A static library's private links show up as $<LINK_ONLY:name>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" strLink "${strLink}")
      list(FIND vCore "${strLink}" nIndex)
      if(nIndex EQUAL -1)
        message(FATAL_ERROR "core library ${strTarget} links ${strLink}, which is not core: "
                            "the core uses the standard library and base/ only")
      endif()
    endforeach()
    moxel_check_core_includes(${strTarget})
  endforeach()
endfunction()

# A header can be used without linking anything: the sources of a core target, and
# the headers beside them, must not include the platform, the settings or the shell.
function(moxel_check_core_includes strTarget)
  get_target_property(strDir ${strTarget} SOURCE_DIR)
  get_target_property(vSources ${strTarget} SOURCES)
  foreach(strSource IN LISTS vSources)
    get_filename_component(strPath "${strSource}" ABSOLUTE BASE_DIR "${strDir}")
    string(REGEX REPLACE "\\.cpp$" ".h" strHeader "${strPath}")
    foreach(strFile IN ITEMS "${strPath}" "${strHeader}")
      if(NOT EXISTS "${strFile}")
        continue()
      endif()
      file(STRINGS "${strFile}" vIncludes REGEX "^#include \"(platform|app|settings)/")
      if(vIncludes)
        list(GET vIncludes 0 strFirst)
        message(FATAL_ERROR "core library ${strTarget}: ${strFile} has ${strFirst}")
      endif()
    endforeach()
  endforeach()
endfunction()
