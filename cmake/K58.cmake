# Unity batches: a target's sources compiled a few at a time in one unit, so the headers they
# share are parsed once a batch instead of once a file. A clean build takes about half the
# compile time; an edit recompiles its whole batch, so incremental work may switch it off
# (-DK58_UNITY=OFF). A source with options of its own (COMPILE_OPTIONS, COMPILE_DEFINITIONS)
# is left out of the batches by CMake itself. The unity build is its own check: a helper
# name given twice in one target stops it.
option(K58_UNITY "Compile each target's sources in unity batches" ON)
set(K58_UNITY_BATCH 16 CACHE STRING "Sources in one unity batch (at most)")
# A test file keeps its helpers in a namespace of its own, so the tests take larger batches.
set(K58_UNITY_TEST_BATCH 32 CACHE STRING "Test sources in one unity batch")
# The feature models that keep a table of their own (model/NAME_model.h). A batch holding one
# includer of such a header recompiles whenever that feature's state changes, so a target's
# sources are batched in an order that keeps each feature's includers together: first those that
# include three or more of the headers, then each feature's (by its first header in this list),
# then the rest, each part in the order it was given. A feature's files that fit in one batch
# but would straddle two start a batch of their own, the batch before filled up with files of
# no feature. Of the rest, those that include the core's class or its row ids
# (model/model_state.h, a model/core_ids*.h) come first, so an edit to a core row leaves the last
# batches alone. The batches stay as many and as large.
set(K58_FEATURE_MODELS looks masks snapshots colour video sheets projects merge export import library studio)
option(K58_UNITY_FEATURE_ORDER "Batch the includers of each feature model's header together" ON)
function(k58_feature_order out batch)
  set(multi)
  set(rest)
  set(plain)
  list(LENGTH K58_FEATURE_MODELS features)
  math(EXPR last "${features} - 1")
  foreach(position RANGE ${last})
    set(group${position})
  endforeach()
  set(index 1000)
  foreach(source IN LISTS ARGN)
    file(STRINGS ${source} includes REGEX "^#include \"model/([a-z]+_model|model_state|core_ids[a-z_]*)\\.h\"")
    set(first 99)
    set(count 0)
    set(position 0)
    foreach(feature IN LISTS K58_FEATURE_MODELS)
      if(includes MATCHES "\"model/${feature}_model\\.h\"")
        math(EXPR count "${count} + 1")
        if(first EQUAL 99)
          set(first ${position})
        endif()
      endif()
      math(EXPR position "${position} + 1")
    endforeach()
    if(count GREATER_EQUAL 3)
      list(APPEND multi ${source})
    elseif(count EQUAL 0 AND includes MATCHES "\"model/(model_state|core_ids[a-z_]*)\\.h\"")
      list(APPEND rest ${source})
    elseif(count EQUAL 0)
      list(APPEND plain ${source})
    else()
      list(APPEND group${first} "${count}${index}|${source}")
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  list(APPEND rest ${plain})
  set(order ${multi})
  foreach(position RANGE ${last})
    set(group ${group${position}})
    list(LENGTH group size)
    if(size EQUAL 0)
      continue()
    endif()
    list(SORT group)
    list(TRANSFORM group REPLACE "^[^|]*\\|" "")
    list(LENGTH order placed)
    math(EXPR room "${batch} - ${placed} % ${batch}")
    if(size LESS_EQUAL batch AND size GREATER room AND room LESS batch)
      list(LENGTH rest spare)
      if(spare LESS room)
        set(room ${spare})
      endif()
      if(room GREATER 0)
        list(SUBLIST rest 0 ${room} fill)
        # SUBLIST refuses a start at the list's end: taking all of it leaves it empty.
        if(room LESS spare)
          list(SUBLIST rest ${room} -1 rest)
        else()
          set(rest)
        endif()
        list(APPEND order ${fill})
      endif()
    endif()
    list(APPEND order ${group})
  endforeach()
  list(APPEND order ${rest})
  set(${out} ${order} PARENT_SCOPE)
endfunction()

function(k58_unity target)
  set(batch ${K58_UNITY_BATCH})
  if(ARGC GREATER 1)
    set(batch ${ARGV1})
  endif()
  # As many batches as the size asks for, the sources shared evenly among them: a target's last
  # batch is then no lone few files, nor its first ones a long unit that a core waits for alone.
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count GREATER batch)
    math(EXPR batches "(${count} + ${batch} - 1) / ${batch}")
    math(EXPR batch "(${count} + ${batches} - 1) / ${batches}")
  endif()
  if(K58_UNITY AND K58_UNITY_FEATURE_ORDER)
    get_target_property(others ${target} SOURCES)
    list(FILTER others EXCLUDE REGEX "\\.cpp$")
    k58_feature_order(sources ${batch} ${sources})
    set_property(TARGET ${target} PROPERTY SOURCES ${sources} ${others})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${K58_UNITY} UNITY_BUILD_MODE BATCH
                        UNITY_BUILD_BATCH_SIZE ${batch})
  # A batch's sources are no longer its main file, so GCC takes their anonymous-namespace types
  # inside external entities (coroutine frames, lambdas' closures) for a header's.
  if(K58_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# k58_library(name DEPS ... PRIVATE_DEPS ...): one static library per folder of src/, sources
# globbed so adding a file needs no edit here. DEPS are the libraries its headers build on
# (ours, and a third-party one only where a public header includes it); PRIVATE_DEPS the
# third-party libraries its sources alone use, kept out of its users' compiles.
# K58_PLAIN_LIBRARIES names libraries taken as built in another build folder (K58_PLAIN_FROM)
# in place of building them here: the sanitized core instruments the libraries it tests and
# links the ones they build on as the release build made them.
set(K58_PLAIN_LIBRARIES "" CACHE STRING "Libraries taken from the build folder K58_PLAIN_FROM")
set(K58_PLAIN_FROM "" CACHE PATH "The build folder that K58_PLAIN_LIBRARIES come from")
function(k58_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  if(name IN_LIST K58_PLAIN_LIBRARIES)
    add_library(k58_${name} STATIC IMPORTED GLOBAL)
    set_target_properties(k58_${name} PROPERTIES IMPORTED_LOCATION ${K58_PLAIN_FROM}/src/${name}/libk58_${name}.a)
    target_include_directories(k58_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    set(private)
    foreach(dep IN LISTS ARG_PRIVATE_DEPS)
      list(APPEND private $<LINK_ONLY:${dep}>)
    endforeach()
    target_link_libraries(k58_${name} INTERFACE ${ARG_DEPS} ${private})
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(k58_${name} STATIC ${srcs})
  target_include_directories(k58_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(k58_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set(qt)
  if("Qt6::Widgets" IN_LIST ARG_DEPS)
    set(qt widgets)
  elseif("Qt6::Gui" IN_LIST ARG_DEPS OR "Qt6::Gui" IN_LIST ARG_PRIVATE_DEPS)
    set(qt gui)
  elseif("Qt6::Core" IN_LIST ARG_DEPS OR "Qt6::Core" IN_LIST ARG_PRIVATE_DEPS)
    set(qt core)
  endif()
  k58_precompile(k58_${name} ${qt})
  k58_unity(k58_${name})
endfunction()

# The headers nearly every unit of a target parses, compiled once per target: the standard
# library's most used, and Qt's where the target builds on it. The folders' own headers stay
# out, so an edit to one recompiles only its includers. A source with a processor target of
# its own (vector clones) cannot take a header compiled without it and sets
# SKIP_PRECOMPILE_HEADERS.
set(K58_PCH_STD <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
    <functional> <map> <memory> <mutex> <optional> <set> <string> <string_view> <utility> <vector>)
set(K58_PCH_QT_CORE <QObject> <QString> <QUrl>)
set(K58_PCH_QT_GUI ${K58_PCH_QT_CORE} <QImage> <QColor> <QPainter>)
set(K58_PCH_QT_WIDGETS ${K58_PCH_QT_GUI} <QWidget> <QLabel> <QVBoxLayout> <QHBoxLayout> <QPushButton>
    <QMouseEvent> <QPainterPath> <QPointer>)
# Targets of one kind (the same headers and the same optimisation) share one compiled header,
# made once by a small target of its own: it takes longer to make than a unit takes to parse
# the headers, and most targets have only a few units.
function(k58_precompile target)
  set(headers ${K58_PCH_STD})
  set(kind std)
  foreach(extra IN LISTS ARGN)
    if(extra STREQUAL "widgets")
      list(APPEND headers ${K58_PCH_QT_WIDGETS})
      set(qt Qt6::Widgets)
    elseif(extra STREQUAL "gui")
      list(APPEND headers ${K58_PCH_QT_GUI})
      set(qt Qt6::Gui)
    elseif(extra STREQUAL "core")
      list(APPEND headers ${K58_PCH_QT_CORE})
      set(qt Qt6::Core)
    elseif(extra STREQUAL "gtest")
      list(APPEND headers <gtest/gtest.h>)
    endif()
    string(APPEND kind _${extra})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  get_target_property(options ${target} COMPILE_OPTIONS)
  # A header compiled at another optimisation than its units is refused, so each level has its own.
  set(level)
  if(options)
    list(FILTER options INCLUDE REGEX "^-O")
  endif()
  if(options)
    list(GET options -1 level)
    string(REPLACE "-O" "_o" suffix ${level})
    string(APPEND kind ${suffix})
  endif()
  set(donor k58_pch_${kind})
  if(NOT TARGET ${donor})
    add_library(${donor} OBJECT "${PROJECT_SOURCE_DIR}/cmake/pch_donor.cpp")
    target_link_libraries(${donor} PRIVATE ${qt})
    if("gtest" IN_LIST ARGN)
      # The test programs build on Qt through the libraries, and so as position-independent code.
      target_link_libraries(${donor} PRIVATE GTest::gtest Qt6::Core)
    endif()
    if(level)
      target_compile_options(${donor} PRIVATE ${level})
    endif()
    target_precompile_headers(${donor} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
  # A shared header made with other settings would be skipped without a word, and every
  # unit would parse the headers itself.
  target_compile_options(${target} PRIVATE -Werror=invalid-pch)
endfunction()

# The optimisation of the test programs' own code in a release build (the libraries keep -O2).
# Unoptimised, the test programs compile in about half the time of -O1; they spend their time in
# the libraries' code.
set(K58_TEST_OPTIMISE -O0 CACHE STRING "Optimisation of the test programs' own code")
# Seconds each test may take; the sanitizer build gives more.
set(K58_TEST_TIMEOUT 120 CACHE STRING "Time limit of each test in seconds")

function(k58_test_program target deps)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE k58_testsupport ${deps} GTest::gtest GTest::gmock)
  # The tests' own code at K58_TEST_OPTIMISE, while the code they test is the libraries',
  # built fully optimised.
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE ${K58_TEST_OPTIMISE})
  endif()
  if(deps MATCHES "k58_app")
    k58_precompile(${target} gtest widgets)
  else()
    # No Qt here: a complete QString makes calls with a string literal ambiguous where a header
    # names QString alongside std::string_view overloads.
    k58_precompile(${target} gtest)
  endif()
  k58_unity(${target} ${K58_UNITY_TEST_BATCH})
endfunction()

# k58_test(name DEPS ... [CORE_ONLY files... | CORE_EXCEPT files...]): one GoogleTest executable
# per library, run through CTest. Every test gets a private support folder and the offscreen Qt
# platform (support/test_main.cpp). CORE_ONLY or CORE_EXCEPT also makes core_NAME, outside the
# default build and CTest: the program's test files that hold the vector kernels, the decoders
# and the stores (the files named, or all but those named; helper sources always), which
# `make sanitize-core` builds and runs, less the tests CORE_SKIP names (GoogleTest patterns).
function(k58_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;CORE_ONLY;CORE_EXCEPT;CORE_SKIP" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  k58_test_program(test_${name} "${ARG_DEPS}" ${srcs})
  if(ARG_CORE_ONLY OR ARG_CORE_EXCEPT)
    set(core)
    foreach(source IN LISTS srcs)
      get_filename_component(file ${source} NAME)
      if(NOT file MATCHES "_test\\.cpp$")
        list(APPEND core ${source})
      elseif(ARG_CORE_ONLY AND file IN_LIST ARG_CORE_ONLY)
        list(APPEND core ${source})
      elseif(ARG_CORE_EXCEPT AND NOT file IN_LIST ARG_CORE_EXCEPT)
        list(APPEND core ${source})
      endif()
    endforeach()
    # A file named that is not there (renamed, removed) would leave its tests out unseen.
    foreach(file IN LISTS ARG_CORE_ONLY ARG_CORE_EXCEPT)
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
        message(FATAL_ERROR "k58_test(${name}): no test file ${file}")
      endif()
    endforeach()
    k58_test_program(core_${name} "${ARG_DEPS}" ${core})
    set_target_properties(core_${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    # CORE_SKIP: tests of those files that render whole frames end to end, left to the whole
    # suite; the passes read the list beside the program.
    list(JOIN ARG_CORE_SKIP ":" skip)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/core_${name}.skip "${skip}\n")
  endif()
  # Each test labelled with its program's library, so a run can take a few programs (ctest -L).
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${K58_TEST_TIMEOUT} LABELS ${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
