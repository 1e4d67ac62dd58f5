#pragma once
// The live room's types as the rooms that only point at them name them,
// without the definitions: the front and the metrics hold the live updates
// by a pointer, null while live updates are off.

namespace server::live {

class live_updates;

}  // namespace server::live
