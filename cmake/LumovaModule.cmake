# lumova_module(<target> URI <Lumova.X> [SOURCES ...] [QML_FILES ...] [RESOURCES ...]
#               [LIBS ...] [IMPORTS ...])
# One static library plus one QML module per area. C++ consumers include headers as
# "<area>/<File>.h" (src/ is on the public include path); the module's own folder is private so
# that Qt's generated type registrations find headers by bare name.
function(lumova_module target)
  cmake_parse_arguments(M "" "URI" "SOURCES;QML_FILES;RESOURCES;LIBS;IMPORTS" ${ARGN})
  string(REPLACE "." "/" uri_path "${M_URI}")
  qt_add_library(${target} STATIC)
  set(cachegen_flag "")
  if(NOT LUMOVA_QML_CACHEGEN)
    set(cachegen_flag NO_CACHEGEN)
  endif()
  qt_add_qml_module(${target}
    URI ${M_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/qml/${uri_path}"
    SOURCES ${M_SOURCES}
    QML_FILES ${M_QML_FILES}
    RESOURCES ${M_RESOURCES}
    IMPORTS ${M_IMPORTS}
    ${cachegen_flag})
  target_include_directories(${target}
    PUBLIC "${PROJECT_SOURCE_DIR}/src"
    PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${M_LIBS})
  lumova_warnings(${target})
endfunction()

function(lumova_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  endif()
endfunction()
