# Installing the shell: the executables, every library under the namespace Quill:: with its
# headers, and a package configuration so that another CMake project can
#   find_package(Quill REQUIRED)
#   target_link_libraries(game PRIVATE Quill::shell)
# CPack makes a .tar.gz and a .deb of the executables (the "tools" component).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Every library of the shell in one INTERFACE target: what the `quill` executable itself links, so
# that another program can embed the shell's commands (quill::app::Run...) under its own main.
add_library(quill_shell INTERFACE)
target_link_libraries(quill_shell INTERFACE app startup shell_exports cli)
set_target_properties(quill_shell PROPERTIES EXPORT_NAME shell)
add_library(Quill::shell ALIAS quill_shell)
set_target_properties(quill_pack_core PROPERTIES EXPORT_NAME pack)

get_property(quill_exported GLOBAL PROPERTY QUILL_EXPORTED_TARGETS)
install(TARGETS ${quill_exported} quill_shell quill_httplib core
  EXPORT QuillTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/quill")
install(TARGETS quill quill-pack RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tools)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/src/" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/quill"
  COMPONENT development FILES_MATCHING PATTERN "*.h")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/tools/pack/" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/quill/pack"
  COMPONENT development FILES_MATCHING PATTERN "*.h")

set(quill_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/Quill")
install(EXPORT QuillTargets NAMESPACE Quill:: DESTINATION "${quill_cmake_dir}"
  COMPONENT development)
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/QuillConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/QuillConfig.cmake" INSTALL_DESTINATION "${quill_cmake_dir}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/QuillConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/QuillConfig.cmake" "${PROJECT_BINARY_DIR}/QuillConfigVersion.cmake"
  DESTINATION "${quill_cmake_dir}" COMPONENT development)

set(CPACK_PACKAGE_NAME "quill-shell")
set(CPACK_PACKAGE_VENDOR "Quill Shell")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "The quill game shell and the quill-pack content pipeline")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_COMPONENTS_ALL tools)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quill Shell developers")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME "quill-shell")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
include(CPack)
