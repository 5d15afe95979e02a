# The fuzz targets, shared by the libFuzzer build (fuzz/CMakeLists.txt) and
# the replay of their corpora in the normal test run (tests/fuzz/extra.cmake).
#
# Each entry: target name, the plug-in whose internals it links ("-" for
# none), the folders of seed inputs it starts from (relative to the source
# folder), and optionally the units it compiles in itself: source files, or
# "host" for the host program's units that read layouts and command lines.
# A target of a platform service's inner reader compiles that reader's units
# in (the library keeps them hidden) and includes their internal header; it
# is the one user of those headers outside the service. Regression files of
# a target live in tests/data/fuzz/NAME/ and its dictionary, if any, in
# fuzz/dict/NAME.dict.
set(HS_FUZZ_TARGETS
  "gif|pennant|fuzz/corpus/gif,tests/data/gif"
  "platform_gif|-|fuzz/corpus/gif,tests/data/gif"
  "ico|pennant|fuzz/corpus/ico,tests/data/ico"
  "ico_directory|-|fuzz/corpus/ico,tests/data/ico"
  "jpeg|pennant|fuzz/corpus/jpeg,tests/data/jpeg,tests/data/png"
  "png|pennant|tests/data/png,fuzz/corpus/jpeg"
  "bmp|pennant|fuzz/corpus/bmp,tests/data/bmp"
  "pe_icon|pennant|fuzz/corpus/pe_icon,tests/data/pe"
  "shortcut|pennant|fuzz/corpus/shortcut"
  "pe_icons|-|tests/data/pe,tests/data/ico"
  "config_stream|pennant|fuzz/corpus/config_stream"
  "template|pennant|fuzz/corpus/template,examples"
  "template_check|pennant|fuzz/corpus/template,examples"
  "clock_settings|gnomon|fuzz/corpus/clock_settings"
  "clock_xml|gnomon|fuzz/corpus/clock_xml"
  "clock_check|gnomon|fuzz/corpus/clock_xml"
  "power_xml|power|fuzz/corpus/power,examples"
  "power_check|power|fuzz/corpus/power,examples"
  "registry|-|fuzz/corpus/registry"
  "task_store|-|fuzz/corpus/task_store,tests/data/ics,examples"
  "calendar|-|fuzz/corpus/calendar,tests/data/ics"
  "maildir|-|fuzz/corpus/maildir"
  "modem|-|fuzz/corpus/modem"
  "xml_dom|-|fuzz/corpus/template,fuzz/corpus/clock_xml,examples"
  "icon_theme|pennant|fuzz/corpus/icon_theme"
  "layout|-|fuzz/corpus/layout,fuzz/corpus/template,examples|host"
  "options|-|fuzz/corpus/options|host"
  "program_target|-|fuzz/corpus/program_target"
  "kept_answers|-|fuzz/corpus/kept_answers|platform/gdi/font_match_answers.cpp,platform/locale/kept_formats.cpp,platform/locale/date_pattern.cpp"
  "scheme|pennant|fuzz/corpus/scheme,examples"
  "clock_scheme|gnomon|fuzz/corpus/clock_scheme,fuzz/corpus/scheme,examples"
)
# The host's units a target of its readers compiles in, and the readings
# they share with the plug-ins.
set(HS_FUZZ_HOST_UNITS layout layout_parse_error literal_entities text_places install_locations layout_check
    registration store_messages options host_session home_screen band screen_surface host_events panel_frame status_fields)
set(HS_FUZZ_SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz)

# Adds executable EXE for target NAME from its source, the shared support,
# the UNITS of its entry and EXTRA sources; links what the target needs.
function(hs_fuzz_executable exe name plugin units)
  add_executable(${exe} ${HS_FUZZ_SOURCE_DIR}/${name}_fuzzer.cpp ${HS_FUZZ_SOURCE_DIR}/fuzz_support.cpp ${ARGN})
  target_link_libraries(${exe} PRIVATE hsplatform)
  foreach(unit ${units})
    if(unit STREQUAL "host")
      foreach(host ${HS_FUZZ_HOST_UNITS})
        target_sources(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/homescreen/${host}.cpp)
      endforeach()
      target_sources(${exe} PRIVATE ${HS_GRAMMAR_SOURCES})
      # Built as the program's own units are (its version, where its modules lie).
      target_compile_definitions(${exe} PRIVATE $<TARGET_PROPERTY:homescreen,COMPILE_DEFINITIONS>)
    else()
      target_sources(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/${unit})
    endif()
  endforeach()
  if(NOT plugin STREQUAL "-")
    target_sources(${exe} PRIVATE ${HS_FUZZ_SOURCE_DIR}/plugin_support.cpp)
    target_link_libraries(${exe} PRIVATE ${plugin}_objs)
  endif()
endfunction()

# Parses one HS_FUZZ_TARGETS entry into NAME, PLUGIN, SEEDS (absolute) and
# UNITS.
macro(hs_fuzz_parse entry)
  string(REPLACE "|" ";" _parts "${entry}")
  list(GET _parts 0 NAME)
  list(GET _parts 1 PLUGIN)
  list(GET _parts 2 _seeds)
  set(UNITS)
  list(LENGTH _parts _count)
  if(_count GREATER 3)
    list(GET _parts 3 UNITS)
    string(REPLACE "," ";" UNITS "${UNITS}")
  endif()
  string(REPLACE "," ";" _seeds "${_seeds}")
  set(SEEDS)
  foreach(_s ${_seeds})
    list(APPEND SEEDS ${CMAKE_SOURCE_DIR}/${_s})
  endforeach()
  list(APPEND SEEDS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/${NAME})
endmacro()
