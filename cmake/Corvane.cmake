# Shared build helpers: warnings, libraries, tests.

function(corvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual)
  if(CORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Precompiled Qt headers. Most files include the same few Qt headers, whose parsing is most of a
# build's time: one target compiles them once and every library and program reuses its header.
# Every target that reuses it compiles with -pthread as the MIDI libraries ask, since a
# precompiled header is only taken with the same predefined macros.
#
# The tests reuse a second header that adds the test library (about half of a test's compile
# time at -O0). The test library's headers read QT_TESTCASE_BUILDDIR and QT_TESTCASE_SOURCEDIR,
# which Qt defines per folder, and a precompiled header is refused where they differ; so the
# tests and that header undefine both. They only serve QFINDTESTDATA, which no test uses (the
# tests find their files through CORVANE_SOURCE_DIR).
set(CORVANE_PCH_HEADERS <QApplication> <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QLabel>
    <QList> <QObject> <QPlainTextEdit> <QPointer> <QProcess> <QPushButton> <QRegularExpression>
    <QString> <QStringList> <QTemporaryDir> <QTimer> <QWidget>)

# The libraries with no widgets reuse a header of Qt Core's alone.
set(CORVANE_CORE_PCH_HEADERS <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QList> <QObject>
    <QPointer> <QProcess> <QRegularExpression> <QString> <QStringList> <QTemporaryDir> <QTimer>)
set(CORVANE_TEST_PCH_OPTIONS -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

# corvane_pch_target(<name> HEADERS ... LIBS ... [OPTIONS ...]): a library compiled only for the
# precompiled headers that other targets reuse.
function(corvane_pch_target name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
  set(stub ${PROJECT_BINARY_DIR}/${name}_stub.cpp)
  file(WRITE ${stub} "// Compiled only for the precompiled headers of its target.\n")
  add_library(${name} STATIC ${stub})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  corvane_warnings(${name})
  target_compile_options(${name} PRIVATE -pthread ${ARG_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

function(corvane_precompiled_headers)
  if(NOT CORVANE_PCH)
    return()
  endif()
  corvane_pch_target(corvane_pch HEADERS ${CORVANE_PCH_HEADERS} LIBS Qt6::Widgets)
  corvane_pch_target(corvane_core_pch HEADERS ${CORVANE_CORE_PCH_HEADERS} LIBS Qt6::Core)
  if(CORVANE_BUILD_TESTS)
    corvane_pch_target(corvane_test_pch HEADERS ${CORVANE_PCH_HEADERS} <QTest> <QSignalSpy>
                       LIBS Qt6::Widgets Qt6::Test OPTIONS ${CORVANE_TEST_PCH_OPTIONS})
  endif()
endfunction()

# corvane_use_pch(<target>): the target reuses the precompiled headers (and so sees the widget
# module's headers and macros, as they were compiled with them). A program's moc file collection
# stays out: programs and tests include their own moc output, so that file is empty and reading
# the header would be most of its compile time (a library's holds its headers' moc output).
function(corvane_use_pch target)
  corvane_reuse_pch(${target} corvane_pch Qt6::Widgets)
endfunction()

# corvane_use_core_pch(<target>): the same for a library or program with no widgets (Qt Core's
# headers only, and no link to the GUI modules).
function(corvane_use_core_pch target)
  corvane_reuse_pch(${target} corvane_core_pch Qt6::Core)
endfunction()

# corvane_use_test_pch(<target>): a test reuses the precompiled headers with the test library.
function(corvane_use_test_pch target)
  corvane_reuse_pch(${target} corvane_test_pch Qt6::Widgets ${CORVANE_TEST_PCH_OPTIONS})
endfunction()

function(corvane_reuse_pch target from qt)
  if(NOT CORVANE_PCH)
    return()
  endif()
  target_link_libraries(${target} PRIVATE ${qt})
  target_compile_options(${target} PRIVATE -pthread ${ARGN})
  target_precompile_headers(${target} REUSE_FROM ${from})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# corvane_library(<name> [CORE] SOURCES ... [LIBS ...]): one static library per source folder.
# CORE: a library with no widgets (and no GUI module), which reuses the Qt Core header.
function(corvane_library name)
  cmake_parse_arguments(ARG "CORE" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  corvane_warnings(${name})
  if(ARG_CORE)
    corvane_use_core_pch(${name})
  else()
    corvane_use_pch(${name})
  endif()
endfunction()

# corvane_test(<name> SOURCES ... [LIBS ...] [WIDGETS] [LABELS ...] [FIXTURES ...])
# One Qt Test executable registered with CTest. Widget tests run on the offscreen platform.
function(corvane_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # A test is one source file: a unity build would gain nothing there.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  corvane_warnings(${name})
  corvane_use_test_pch(${name})
  add_test(NAME ${name} COMMAND ${name})
  # A test that runs the programs as installed (no corvane.def beside them) keeps their user
  # files in the build tree, in a folder of its own, never in the home folder of whoever runs
  # the tests.
  set(env "QT_QPA_PLATFORM=offscreen" "CORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
          "XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/test-home/${name}/config"
          "XDG_STATE_HOME=${PROJECT_BINARY_DIR}/test-home/${name}/state")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# corvane_test_executable(<name> SOURCES ... [LIBS ...]): a Qt Test executable that is not run
# on the offscreen platform (the caller registers it, for example on a real X display).
function(corvane_test_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # A test is one source file: a unity build would gain nothing there.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  corvane_warnings(${name})
  corvane_use_test_pch(${name})
endfunction()
