# The differential test of path patterns against the Rust regex crate,
# registered only where the oracle can be built offline.
set(velmor_oracle_registry /usr/share/cargo/registry)
find_program(VELMOR_CARGO cargo)
find_package(Python3 COMPONENTS Interpreter QUIET)
if(VELMOR_CARGO AND Python3_Interpreter_FOUND AND TARGET velmor-pattern
   AND EXISTS ${velmor_oracle_registry}/regex-1.7.1
   AND EXISTS ${velmor_oracle_registry}/regex-syntax-0.6.27)
  add_test(NAME regex_oracle
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/compare.py
                   --tool $<TARGET_FILE:velmor-pattern>
                   --target-dir ${CMAKE_BINARY_DIR}/regex_oracle)
  set_tests_properties(regex_oracle PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
else()
  message(STATUS "regex oracle test skipped: needs cargo, python3 and Debian's "
                 "librust-regex-dev (${velmor_oracle_registry}/regex-1.7.1)")
endif()
