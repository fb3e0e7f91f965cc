#pragma once

// The keyring schema of every secret the system stores. Items carry exactly two attributes
// besides the schema name: service and account.

#include <libsecret/secret.h>

const SecretSchema *secretSchema();
