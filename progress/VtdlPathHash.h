// Hash of the paths and names that key the progress models' maps. Its call
// is not declared noexcept on purpose: libstdc++ then keeps every node's hash
// beside it, so that a lookup in a map of 100,000 paths compares hashes
// before strings and never hashes a stored path again (with std::hash it
// rehashes each node it passes to find the end of the bucket).
#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstddef>

struct VtdlPathHash {
    std::size_t operator()(const QString& path) const { return qHash(path); }
};
