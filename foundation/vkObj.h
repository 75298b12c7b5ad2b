#pragma once
// Base of the station's small helper objects. It holds no state; helpers
// derive from it to share one root type.

class TvkObj {
public:
    TvkObj() = default;
    TvkObj(const TvkObj&) = delete;
    TvkObj& operator=(const TvkObj&) = delete;
    virtual ~TvkObj() = default;
};
