#pragma once
// The voice clips stored in the plate cameras: the index of a phrase is the
// number of the clip the camera plays for it.

#include <QString>

#include <array>

namespace ICESDK {

inline constexpr int VoicePhraseCount = 146;

extern const std::array<QString, VoicePhraseCount> VoicePhrases;

} // namespace ICESDK
