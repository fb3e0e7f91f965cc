/*
 * Hashes a SourceFile from all five fields; an absent modification time contributes 0.
 */
#include "model/CopyTypes.h"

size_t qHash(const SourceFile &file, size_t seed)
{
    const size_t modified = file.modified ? qHash(*file.modified) : 0;
    return qHashMulti(seed, file.id, file.url, file.relativePath, file.size, modified);
}
