# SPDX-License-Identifier: MIT
# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged tree of the Debian
# package, before it is packed: strips the program as Debian does, compresses
# the manual page, and adds the copyright file, the changelog and any lintian
# overrides, which belong to the package and not to an install from source.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${root}/bin/zapFiles")
  message(FATAL_ERROR "no bin/zapFiles in the staged tree ${root}")
endif()
set(source "${CPACK_ZAP_PACKAGING_DIR}")
set(doc "${root}/share/doc/zapfiles")

# What dh_strip does: no symbols and no .comment or .note sections.
execute_process(
  COMMAND "${CPACK_ZAP_STRIP}" --remove-section=.comment
          --remove-section=.note --strip-unneeded "${root}/bin/zapFiles"
  COMMAND_ERROR_IS_FATAL ANY)

# gzip -9n: no name or time stamp inside, so the same input gives the same
# package.
function(zap_gzip from to)
  execute_process(COMMAND gzip -9n -c "${from}" OUTPUT_FILE "${to}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD "${to}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
       WORLD_READ)
endfunction()

file(GLOB manuals "${root}/share/man/man*/*.[1-9]")
foreach(manual IN LISTS manuals)
  zap_gzip("${manual}" "${manual}.gz")
  file(REMOVE "${manual}")
endforeach()

set(directories "${root}/share/doc" "${doc}")
set(files "${doc}/copyright")
file(MAKE_DIRECTORY "${doc}")
zap_gzip("${source}/changelog" "${doc}/changelog.gz")
file(COPY_FILE "${source}/copyright" "${doc}/copyright")
# Lintian's notes that do not apply, each with its reason, when there are any.
if(EXISTS "${source}/lintian-overrides")
  set(overrides "${root}/share/lintian/overrides")
  list(APPEND directories "${root}/share/lintian" "${overrides}")
  list(APPEND files "${overrides}/zapfiles")
  file(MAKE_DIRECTORY "${overrides}")
  file(COPY_FILE "${source}/lintian-overrides" "${overrides}/zapfiles")
endif()
# Whatever the umask of the build.
file(CHMOD ${directories} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE
     OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD ${files} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
     WORLD_READ)
