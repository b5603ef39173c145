#include "System/ConstantTime.h"

#include <openssl/crypto.h>

bool EqualsInConstantTime(std::string_view first, std::string_view second)
{
    // With lengths that differ, the same work is done on one side alone.
    const bool sameLength = first.size() == second.size();
    const std::string_view compared = sameLength ? first : second;
    return CRYPTO_memcmp(compared.data(), second.data(), second.size()) == 0 && sameLength;
}
