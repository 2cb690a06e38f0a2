# The extension module: src/pykov/module on top of the static libraries.
find_package(Python 3 REQUIRED COMPONENTS Interpreter Development.Module)
execute_process(COMMAND ${Python_EXECUTABLE} -c "import pybind11; print(pybind11.get_cmake_dir())"
                OUTPUT_VARIABLE PYBIND11_CMAKE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
find_package(pybind11 CONFIG REQUIRED HINTS ${PYBIND11_CMAKE_DIR})
# The module's visible signatures and error texts are those that this exact
# release of pybind11 renders.
set(PYKOV_PYBIND11_VERSION 2.11.1)
if(NOT pybind11_VERSION VERSION_EQUAL PYKOV_PYBIND11_VERSION)
  message(FATAL_ERROR
    "pybind11 ${pybind11_VERSION} found (${pybind11_DIR}), but pykov needs exactly "
    "pybind11 ${PYKOV_PYBIND11_VERSION}: its signature and error texts depend on that release. "
    "Install it with: ${Python_EXECUTABLE} -m pip install pybind11==${PYKOV_PYBIND11_VERSION}")
endif()
file(GLOB_RECURSE msrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/pykov/module/*.cpp)
if(msrcs)
  pybind11_add_module(pykov MODULE ${msrcs})
  target_link_libraries(pykov PRIVATE pykov_core)
  target_compile_definitions(pykov PRIVATE PYBIND11_DETAILED_ERROR_MESSAGES)
  # pybind11 comes first in every source of the module (it includes Python.h).
  target_precompile_headers(pykov PRIVATE <pybind11/pybind11.h> ${PYKOV_PCH_STD})
  set_target_properties(pykov PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python)
  # PyInit_pykov is the only symbol the module exports; the inline and template
  # code of the libraries it links stays local.
  set(PYKOV_EXPORTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/pykov_exports.map)
  target_link_options(pykov PRIVATE "LINKER:--version-script=${PYKOV_EXPORTS}")
  set_property(TARGET pykov APPEND PROPERTY LINK_DEPENDS ${PYKOV_EXPORTS})
  # The file system's mount manager is built while the module loads, although
  # nothing in the module calls it: pull its object (kovfs::manager() and the
  # static initialiser beside it) out of the static library.
  target_link_options(pykov PRIVATE "LINKER:--undefined=_ZN5kovfs7managerEv")
  if(SKBUILD)
    install(TARGETS pykov LIBRARY DESTINATION .)
  endif()
endif()

# A small module for the Python tests, bound through the module's adaptors.
if(PYKOV_TESTS)
  pybind11_add_module(adapt_probe MODULE ${CMAKE_CURRENT_SOURCE_DIR}/tests/python/probe/adapt_probe.cpp)
  target_link_libraries(adapt_probe PRIVATE ko)
  target_include_directories(adapt_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_definitions(adapt_probe PRIVATE PYBIND11_DETAILED_ERROR_MESSAGES)
  set_target_properties(adapt_probe PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python_tests)
endif()
