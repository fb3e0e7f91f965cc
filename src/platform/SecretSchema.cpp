/*
 * Supplies the schema every keyring call in the store passes, so items are matched by the schema's
 * name plus their "service" and "account" strings.
 */
#include "platform/SecretSchema.h"

const SecretSchema *secretSchema()
{
    // Built once on first call and kept for the program's life, so the pointer stays valid; the
    // entry with a null name ends the attribute list.
    static const SecretSchema s = {"tarnwick-copy.Secret",
                                   SECRET_SCHEMA_NONE,
                                   {
                                       {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   },
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}
