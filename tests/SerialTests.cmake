# Read by ctest after the test binaries have listed their tests. Tests that change state the
# whole test world shares run alone: locking the keyring makes every other keyring client wait
# for an unlock prompt that never comes.
set_tests_properties("SecretStore.RefusedWriteKeepsTheOldSecretAndSaysSo" PROPERTIES RUN_SERIAL TRUE)
# The tests that write the one Claude API key item take turns with it.
set_tests_properties("Keychain.ClaudeKeyUsesItsOwnAccount"
                     "GeneralPane.TheKeyIsSavedInTheKeyringOnlyAndMarkedForTwoSeconds"
                     "NamingStep.UseClaudeKeepsTheKeyInTheKeyringAndSendsItOnlyToTheService"
                     PROPERTIES RESOURCE_LOCK claude-api-key)
