#pragma once
// What a plate camera's status query found.

namespace UnitCarnoCamera {

// The camera on line, the camera saying it is not, or no answer (no
// connection, a refusal, no reply within the time-out).
enum class CameraStatus { Online, Offline, NoAnswer };

} // namespace UnitCarnoCamera
