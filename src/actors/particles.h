// Blood, corpses and wreck pieces: one list of particles that slide a few
// pixels and then stay for the rest of the game.
// The map of the run's shared state is in shared/settings.h.
#pragma once

#include <array>
#include <cstdint>

namespace actors {

constexpr int kMaxParticles = 1500;

inline int16_t particleCount = 0;
// Indexed 1..1500; element 0 is not used.
inline std::array<int16_t, kMaxParticles + 1> particleTimer{};
inline std::array<int16_t, kMaxParticles + 1> particleDirection{};
inline std::array<int16_t, kMaxParticles + 1> particleX{};
inline std::array<int16_t, kMaxParticles + 1> particleY{};
inline std::array<int16_t, kMaxParticles + 1> particleSprite{};

int AddParticle();
void SpawnBlood(int i);
void SpawnHeroBlood();
void SpawnCorpse(int i);
void SpawnDebris(int k);
void UpdateParticles();

// How many particles, from the first, the back page already shows when
// UpdateParticles runs (the scene's backdrop drew them with the map), all
// at rest; UpdateParticles updates and draws only those after them.
inline int backdropParticles = 0;

}  // namespace actors
