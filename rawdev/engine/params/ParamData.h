// The outer layers of the parameter file: triple DES in 64-bit CFB mode around
// a u32 size and a bzip2 stream.
#pragma once

#include <cstdint>
#include <vector>

#include "ParamKey.h"
#include "Result.h"

namespace rawdev {

// Registry value (REG_BINARY, the three keys then the vector, 32 bytes) under
// the library's key, current user before local machine, that replaces the
// built-in key material.  A value of another type or size is not used.
constexpr const char* kParamKeyValueName = "ParamKey";

// The key material: the registry override when there is one, else built in.
ParamKeyMaterial parameterKeyMaterial();

// Deciphers `data` in place.  kFailure when the key schedules cannot be built.
Result decipherParameterData(std::vector<std::uint8_t>& data, const ParamKeyMaterial& key);

// Reads the u32 size (host order) and decompresses the bzip2 stream behind it
// into `out`.  kNoMemory when the announced size cannot be allocated;
// kFailure for data too short, a size of 0, a damaged stream or
// one that does not yield exactly the announced size.
Result decompressParameterData(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out);

}  // namespace rawdev
