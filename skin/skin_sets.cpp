#include "skin/skin_sets.h"

#include <algorithm>
#include <numeric>

namespace kv {

std::array<size_t, kSkinSets.size()> skinSetOrder(unsigned dpi) {
  std::array<size_t, kSkinSets.size()> order{};
  std::iota(order.begin(), order.end(), size_t{0});
  const auto distance = [dpi](size_t i) {
    return kSkinSets[i].dpi > dpi ? kSkinSets[i].dpi - dpi : dpi - kSkinSets[i].dpi;
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (distance(a) != distance(b)) return distance(a) < distance(b);
    return kSkinSets[a].dpi > kSkinSets[b].dpi;
  });
  return order;
}

}  // namespace kv
