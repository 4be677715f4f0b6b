if(TARGET cli_tests)
  target_compile_definitions(cli_tests PRIVATE QUORVA_CLI_PATH="$<TARGET_FILE:quorva-cli>")
  add_dependencies(cli_tests quorva-cli)
endif()
