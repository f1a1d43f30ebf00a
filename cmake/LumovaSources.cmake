# Helpers for the sanitizer trees (presets fuzz and tsan). They compile the sources a check
# exercises straight into its executable, instrumented, instead of linking the libraries (which
# would build every QML module and leave the code under test uninstrumented).

# lumova_compile_sources(<target> <paths under src/>...)
# Adds each .cpp (and its header, so that AUTOMOC sees Q_OBJECT classes) with src/ and the
# source's own folder on the include path, as the libraries have them. A path may be a glob
# ("chat/conversations/ConversationStore*.cpp") so that a class split over files stays whole.
function(lumova_compile_sources target)
  set(paths "")
  foreach(rel ${ARGN})
    if(rel MATCHES "[*?]")
      file(GLOB matched CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${rel}")
      list(APPEND paths ${matched})
    else()
      list(APPEND paths "${PROJECT_SOURCE_DIR}/src/${rel}")
    endif()
  endforeach()
  foreach(path ${paths})
    get_filename_component(dir "${path}" DIRECTORY)
    get_filename_component(stem "${path}" NAME_WLE)
    target_sources(${target} PRIVATE "${path}")
    if(EXISTS "${dir}/${stem}.h")
      target_sources(${target} PRIVATE "${dir}/${stem}.h")
    endif()
    target_include_directories(${target} PRIVATE "${dir}")
  endforeach()
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src")
endfunction()

# The highlighter's bundled grammars and themes, as the resource highlight_data it initialises.
function(lumova_highlight_resources target)
  set(base "${PROJECT_SOURCE_DIR}/src/preview/text")
  file(GLOB files CONFIGURE_DEPENDS "${base}/grammars/*.json" "${base}/themes/*.json")
  qt_add_resources(${target} highlight_data PREFIX /lumova/highlight BASE "${base}" FILES ${files})
endfunction()
