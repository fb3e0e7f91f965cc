// The S3 gate of the cloud tests, built into this binary too so that the upload stage is tested
// against the same signature-checking server.
#include "../cloud/S3Gate.cpp"
