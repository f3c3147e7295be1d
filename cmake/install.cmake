# Installing and packaging: `cmake --install build --prefix P` lays out P the way a Debian
# system lays out /usr, and `cpack -G DEB` in the build folder turns the same rules into
# the fixed-disk-utilities package. Nothing installed refers back to the source tree.
include(GNUInstallDirs)

set(PACKAGE_NAME fixed-disk-utilities)
set(PACKAGE_DATA_DIR ${CMAKE_INSTALL_DATAROOTDIR}/${PACKAGE_NAME})
set(PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE_NAME})
set(PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${PACKAGING_OUT})

option(INSTALL_DOS "Build the DOS programs with scripts/dos-build and install them" ON)

# The Debian changelog's newest entry gives the version, as dpkg-parsechangelog would.
file(STRINGS ${PACKAGING_DIR}/debian/changelog CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT CHANGELOG_HEAD MATCHES "^${PACKAGE_NAME} \\(([0-9][^)-]*)-([^)]+)\\)")
  message(
    FATAL_ERROR
      "cmake/debian/changelog: the first line is not \"${PACKAGE_NAME} (VERSION-REVISION) ...\"")
endif()
set(PACKAGE_UPSTREAM_VERSION ${CMAKE_MATCH_1})
set(PACKAGE_DEBIAN_REVISION ${CMAKE_MATCH_2})

# Compressed as Debian wants them: gzip -9 without a name or time stamp, so builds repeat.
set(MAN_PAGES vloquark.1 formatter.1)
set(GZIPPED)
foreach(source ${MAN_PAGES} changelog)
  if(source STREQUAL changelog)
    set(input ${PACKAGING_DIR}/debian/changelog)
    set(output ${PACKAGING_OUT}/changelog.Debian.gz)
  else()
    set(input ${CMAKE_SOURCE_DIR}/docs/man/${source})
    set(output ${PACKAGING_OUT}/${source}.gz)
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "gzip -9 -n -c \"$0\" >\"$1\"" ${input} ${output}
    DEPENDS ${input}
    VERBATIM)
  list(APPEND GZIPPED ${output})
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${GZIPPED})

foreach(program vloquark formatter)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(page ${MAN_PAGES})
  install(FILES ${PACKAGING_OUT}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The pages of docs/ keep their place beside the README, so that its links hold.
file(GLOB DOC_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md ${CMAKE_SOURCE_DIR}/docs/*.json)
file(GLOB DOC_SCREENS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/screens/*.png)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
              ${PACKAGING_DIR}/debian/copyright ${PACKAGING_OUT}/changelog.Debian.gz
        DESTINATION ${PACKAGE_DOC_DIR})
install(FILES ${DOC_PAGES} DESTINATION ${PACKAGE_DOC_DIR}/docs)
install(FILES ${DOC_SCREENS} DESTINATION ${PACKAGE_DOC_DIR}/docs/screens)
# The README and the pages link the manual pages' sources; man(1) reads the gzipped ones.
file(GLOB DOC_MAN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
install(FILES ${DOC_MAN_SOURCES} DESTINATION ${PACKAGE_DOC_DIR}/docs/man)
install(FILES ${PACKAGING_DIR}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${PACKAGE_NAME})

# The DOS programs are built by their own script (a 16-bit tool chain, not CMake's) into the
# build folder at every build; its Ninja file makes that quick when nothing changed. Only the
# two programs and the floppy image are installed, not the test helpers built beside them.
if(INSTALL_DOS)
  set(DOS_OUT ${CMAKE_BINARY_DIR}/dos)
  add_custom_target(
    dos_programs ALL
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/dos-build ${DOS_OUT}
    COMMENT "Building the DOS programs with scripts/dos-build"
    VERBATIM)
  install(
    CODE "
    file(GLOB dos_files \"${DOS_OUT}/VLOQUARK.COM\" \"${DOS_OUT}/IDEFMT.COM\"
                        \"${DOS_OUT}/floppy.img\")
    if(NOT dos_files)
      message(FATAL_ERROR \"no DOS programs in ${DOS_OUT}: build first, or configure with -DINSTALL_DOS=OFF\")
    endif()
    file(INSTALL \${dos_files} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${PACKAGE_DATA_DIR}/dos\"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  ")
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PACKAGE_UPSTREAM_VERSION})
set(CPACK_PACKAGE_VENDOR "The fixed-disk-utilities developers")
set(CPACK_PACKAGE_CONTACT
    "Fixed-disk utilities maintainers <maintainers@fixed-disk-utilities.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "hard-disk benchmark and IDE low-level format utility for PC/AT")
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Two DOS programs for PC/AT compatibles: vloquark, a hard-disk benchmark
(transfer rates, seek times and a performance index for one or two drives),
and formatter, an IDE low-level format utility (format with the user's defect
list, verify, destructive surface analysis).

On Linux both run on an emulated PC whose fixed disks are simulated drives,
disk images, block devices or network block devices, in the terminal or
headless from key scripts. The DOS programs themselves are included too.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ
    OWNER_WRITE
    OWNER_EXECUTE
    GROUP_READ
    GROUP_EXECUTE
    WORLD_READ
    WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PACKAGE_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# The manual pages: clean under the formatters, and naming every option the programs print.
if(BUILD_TESTS)
  add_test(NAME man_pages_lint
           COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/man_pages_lint.sh
                   ${CMAKE_SOURCE_DIR}/docs/man/vloquark.1 ${CMAKE_SOURCE_DIR}/docs/man/formatter.1)
  add_test(NAME man_pages_options
           COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/man_pages_options.sh ${CMAKE_BINARY_DIR}/bin
                   ${CMAKE_SOURCE_DIR}/docs/man vloquark formatter)
endif()
