#include "AciColor.h"

#include <array>

namespace zuv::hostapp {

QColor AciColor(int index) {
  static const std::array<QColor, 10> kBasic = {
      QColor(255, 255, 255), QColor(255, 0, 0),     QColor(255, 255, 0),
      QColor(0, 255, 0),     QColor(0, 255, 255),   QColor(0, 0, 255),
      QColor(255, 0, 255),   QColor(255, 255, 255), QColor(128, 128, 128),
      QColor(192, 192, 192)};
  if (index >= 1 && index <= 9) return kBasic[index];
  if (index >= 10 && index <= 249) {
    // 24 hues of 15 degrees; in each group of ten, five brightness steps,
    // each in a full and a pale version.
    static constexpr std::array<double, 5> kValue = {1.0, 0.8, 0.6, 0.5, 0.3};
    const int hue = ((index - 10) / 10) * 15;
    const int step = (index % 10) / 2;
    const bool pale = index % 2 == 1;
    return QColor::fromHsvF(hue / 360.0, pale ? 0.5 : 1.0, kValue[step]);
  }
  if (index >= 250 && index <= 255) {
    static constexpr std::array<int, 6> kGrey = {51, 91, 132, 173, 214, 255};
    const int g = kGrey[index - 250];
    return QColor(g, g, g);
  }
  return kBasic[7];
}

}  // namespace zuv::hostapp
