#pragma once
// Whether the tone stage runs: highlights or shadows set, or a raw or HDR source, whose
// roll-off it always applies. The stage itself is Engine::tone.

namespace k58 {

struct EditSettings;
struct SourceInfo;

bool toneActive(const EditSettings& settings, const SourceInfo& info);

}  // namespace k58
