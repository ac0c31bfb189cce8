// The map's tiles with the resting marks at the head of the particle list
// over them, drawn once for the whole map: a frame copies the camera's
// window out of it instead of drawing its tiles and those marks again.
// The page comes out byte for byte as drawing them would make it.
#pragma once

namespace scene {

// Off: the frame draws every tile and mark itself, as with no backdrop.
inline bool backdropEnabled = true;

// Brings the backdrop up to date and copies the camera's window of it into
// the back page. False, having drawn nothing, where it cannot stand for the
// tiles: a tile that is not a whole 20 x 20 sprite, or a camera beyond the
// map.
bool CopyBackdrop();

}  // namespace scene
