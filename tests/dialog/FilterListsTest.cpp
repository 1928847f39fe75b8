// The layer and block name lists, their stored texts, and the block filter
// that follows the element type.
#include <QTest>

#include "DialogFixture.h"

namespace zuv::testing {
namespace {

// Checks how the layer and block boxes get their entries from the current drawing and their texts
// from the settings store, and when the block filter is visible. Loaded() creates the dialog and
// fills the lists, so a test that needs another drawing or stored texts must set them up before
// that call. The lists are filled once per load, and hiding and showing the dialog again leaves
// them as they were.
TEST_F(DialogTest, ListsHoldStarAndTheDrawingsNamesInCaseInsensitiveOrder) {
  Loaded();
  EXPECT_EQ(Entries(Control<QComboBox>("COMB_EntityLayer")),
            (std::vector<std::string>{"*", "0", "doors", "WALL"}));
  EXPECT_EQ(Entries(Control<QComboBox>("COMB_BlockRefName")),
            (std::vector<std::string>{"*", "chair", "Door"}))
      << "blocks whose names begin with * are left out";
  EXPECT_EQ(Control<QComboBox>("COMB_EntityLayer")->currentText().toStdString(), "*");
  EXPECT_EQ(Control<QComboBox>("COMB_BlockRefName")->currentText().toStdString(), "*");
}

TEST_F(DialogTest, ListsSortTheGermanWayAndStartAtStarWherePunctuationSorts) {
  UseDrawing([](drawing::DrawingBuilder& b) {
    // The names are picked so that plain byte order would fail: in UTF-8 "ä" sorts after "e" and
    // "ö" after "Z", which would put "Bäume" behind "Beschriftung" and "öl" behind "Zaun".
    for (const char* layer : {"Zaun", "Beschriftung", "#Hilfslinien", "Bäume", "_alt", "öl", "0"})
      b.AddLayer(layer);
    b.AddBlock("Übergang");
    b.AddBlock("-Rand");
    b.AddBlock("Ufer");
  });
  Loaded();
  auto* layers = Control<QComboBox>("COMB_EntityLayer");
  const std::vector<std::string> entries = Entries(layers);
  // A missing name yields entries.size(), which is past every real position.
  const auto at = [&entries](const char* name) {
    return std::find(entries.begin(), entries.end(), name) - entries.begin();
  };
  EXPECT_LT(at("Bäume"), at("Beschriftung"));
  EXPECT_LT(at("öl"), at("Zaun"));
  EXPECT_LT(at("0"), at("Bäume")) << "digits before letters";
  EXPECT_LT(at("#Hilfslinien"), at("0")) << "punctuation before digits";
  EXPECT_EQ(entries.back(), "Zaun");
  // Names such as "#Hilfslinien" may sort before "*", so the start entry has to be found by its
  // text and not taken from index 0.
  EXPECT_EQ(layers->currentText().toStdString(), "*");
  // The store was empty before the load, so this value was written by the load itself.
  EXPECT_EQ(Stored("LayerName"), "*") << "the default written is \"*\"";
  auto* blocks = Control<QComboBox>("COMB_BlockRefName");
  // "Übergang" sorts as if it began with U, and "b" comes before "f". In byte order it would be
  // last instead.
  EXPECT_EQ(Entries(blocks).back(), "Ufer");
  EXPECT_EQ(blocks->currentText().toStdString(), "*");
}

TEST_F(DialogTest, SingleLayerAndNoNamedBlocks) {
  UseDrawing([](drawing::DrawingBuilder& b) {
    b.AddLayer("0");
    b.AddBlock("*Model_Space");
    b.AddBlock("");  // an empty name does not begin with *
  });
  Loaded();
  EXPECT_EQ(Entries(Control<QComboBox>("COMB_EntityLayer")), (std::vector<std::string>{"*", "0"}));
  EXPECT_EQ(Entries(Control<QComboBox>("COMB_BlockRefName")), (std::vector<std::string>{"", "*"}));
}

TEST_F(DialogTest, StoredFilterTextsReplaceTheBoxTextsWithoutChangingTheLists) {
  // The load reads these texts, so they are stored first. Neither is a list entry, and the layer
  // count stays at 4: the star and three layers.
  Store("LayerName", "WALL*");
  Store("BlockName", "d?or");
  Loaded();
  auto* layers = Control<QComboBox>("COMB_EntityLayer");
  EXPECT_EQ(layers->currentText().toStdString(), "WALL*");
  EXPECT_EQ(layers->count(), 4);
  EXPECT_EQ(Control<QComboBox>("COMB_BlockRefName")->currentText().toStdString(), "d?or");
}

TEST_F(DialogTest, BlockFilterShowsOnlyForBlockReferencesAndKeepsItsText) {
  Store("BlockName", "Door");
  Loaded().Show(false);
  QWidget* window = dialog->Window();
  auto* types = Control<QComboBox>("COMB_EntityType");
  auto* blocks = Control<QComboBox>("COMB_BlockRefName");
  auto* label = Control<QWidget>("Label4");
  // Index 0 is Blockreferenz. The sequence leaves it and comes back twice, so showing the filter
  // again is tested as well as hiding it.
  const std::pair<int, bool> choices[] = {{1, false}, {0, true}, {2, false}, {3, false}, {0, true}};
  for (auto [index, shown] : choices) {
    // Chosen as a user does: open the list, move to the entry, press Enter.
    types->setFocus();
    // Home makes the starting point independent of the previous round; index 2, for example, is
    // then reached with two Down keys.
    QTest::keyClick(types, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(types, Qt::Key_Down);
    ASSERT_EQ(types->currentIndex(), index);
    EXPECT_EQ(blocks->isVisibleTo(window), shown) << types->currentText().toStdString();
    EXPECT_EQ(label->isVisibleTo(window), shown);
    EXPECT_EQ(blocks->currentText().toStdString(), "Door");
    // The position is relative to the frame and must survive hiding and showing unchanged.
    EXPECT_EQ(blocks->geometry(), QRect(84, 38, 357, 21));
  }
}

TEST_F(DialogTest, ListsAreNotRefilledWhenTheHiddenDialogShowsAgain) {
  Loaded().Show(false);
  dialog->Window()->close();
  // If the lists were filled again, they would now hold only "*" and "LATER".
  UseDrawing([](drawing::DrawingBuilder& b) { b.AddLayer("LATER"); });
  dialog->FormVisible(true, true);
  EXPECT_EQ(Entries(Control<QComboBox>("COMB_EntityLayer")),
            (std::vector<std::string>{"*", "0", "doors", "WALL"}));
}

}  // namespace
}  // namespace zuv::testing
