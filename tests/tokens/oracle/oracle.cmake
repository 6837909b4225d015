# The lexer's Unicode data against the rustc on PATH (unicode_probe.py),
# registered where rustc and python3 are found: it fails when the compiler's
# Unicode version moves past our tables (regenerate them with
# platform/tokens/gen_xid_tables.py).
find_program(VELMOR_RUSTC rustc)
find_package(Python3 COMPONENTS Interpreter QUIET)
if(VELMOR_RUSTC AND Python3_Interpreter_FOUND)
  add_executable(tokens_oracle_dump ${CMAKE_CURRENT_LIST_DIR}/dump.cpp)
  target_link_libraries(tokens_oracle_dump PRIVATE velmor_tokens)
  add_test(NAME tokens_unicode
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/unicode_probe.py
                   --dump $<TARGET_FILE:tokens_oracle_dump>)
  set_tests_properties(tokens_unicode PROPERTIES TIMEOUT 300)
else()
  message(STATUS "tokens_unicode test skipped: needs rustc and python3")
endif()
