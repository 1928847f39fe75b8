#include "DrawingScene.h"

#include <QGraphicsScene>
#include <algorithm>

#include "SceneItems.h"

namespace zuv::hostapp {

void PopulateScene(QGraphicsScene& scene, const SceneContent& content) {
  // Batches in drawing order: few enough items for the view, small enough
  // for its culling to help when zoomed in.
  constexpr std::size_t kBatch = 4096;
  const auto& items = content.items;
  for (std::size_t i = 0; i < items.size(); i += kBatch) {
    const auto first = items.begin() + static_cast<std::ptrdiff_t>(i);
    const auto last = items.begin() + static_cast<std::ptrdiff_t>(std::min(i + kBatch, items.size()));
    auto* item = new PrimitivesItem(std::vector<geom::Primitive>(first, last));
    item->setZValue(static_cast<double>(i / kBatch));
    scene.addItem(item);
  }
}

}  // namespace zuv::hostapp
