#include "cloud/S3Client.h"

QString S3Client::S3Error::errorDescription() const
{
    return {};
}
