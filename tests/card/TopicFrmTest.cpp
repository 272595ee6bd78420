/*
 * Exercises the topic chooser shown on its own: how a selection becomes topic codes and names, the
 * context menu, and the new, rename and delete commands answered through the fixture's scripted
 * dialogs. The fixture loads a seven-topic tree rooted at Все, three levels deep below it, and
 * shows the chooser. The chooser's tree reads a node's children only when the node is expanded,
 * and until then the node holds one placeholder child. node() searches one parent's direct
 * children, so path() expands each step before descending, and the tests then click or set the
 * current index and read results or the table.
 */
#include "CardFixture.h"

#include "card/TopicChoice.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

class TopicFrm : public CardFixture
{
protected:
    void SetUp() override
    {
        CardFixture::SetUp();
        // Все (level 0) > Архитектура, Парады > Москва > Красная площадь
        db->MyServer.execute(QStringLiteral(
            "INSERT INTO topics (id, topic, parent_id) VALUES (1, 'Все', 0), (2, 'Архитектура', 1), "
            "(3, 'Парады', 1), (4, 'Москва', 3), (5, 'Красная площадь', 4), (6, 'Храмы', 2), (7, 'Купола', 6)"));
        topics->show();
        // The wait makes sure the tree is laid out, since the tests click at visualRect positions.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(topics.get()));
    }

    // The node with this text among the loaded nodes; expands its ancestors on the way.
    QStandardItem *node(const QString &text, QStandardItem *parent = nullptr)
    {
        // A null parent means the model's top level; only direct children are searched, and null
        // is returned when none matches.
        if (!parent)
            parent = topics->topicsModel->invisibleRootItem();
        for (int i = 0; i < parent->rowCount(); ++i) {
            QStandardItem *child = parent->child(i);
            if (child->text() == text)
                return child;
        }
        return nullptr;
    }
    QStandardItem *path(const QStringList &texts)
    {
        QStandardItem *at = nullptr;
        for (const QString &t : texts) {
            // Each step is expanded before its children are searched, because an unexpanded node
            // holds only a placeholder; the walk stops with null at the first missing text.
            if (at)
                topics->tvTopics->expand(at->index());
            at = node(t, at);
            if (!at)
                return nullptr;
        }
        return at;
    }
    void click(QStandardItem *item, Qt::KeyboardModifiers modifiers = {})
    {
        QTreeView *tv = topics->tvTopics;
        // Scrolling first keeps the target's rectangle inside the viewport, so the click lands on
        // it.
        tv->scrollTo(item->index());
        QTest::mouseClick(tv->viewport(), Qt::LeftButton, modifiers, tv->visualRect(item->index()).center());
    }
    void makeCurrent(QStandardItem *item)
    {
        // ClearAndSelect leaves this node as the only selected node and as the current one, which
        // the menu commands act on.
        topics->tvTopics->selectionModel()->setCurrentIndex(item->index(), QItemSelectionModel::ClearAndSelect);
    }
    int topicCount() { return count(QStringLiteral("SELECT COUNT(*) FROM topics")); }
};

} // namespace

TEST_F(TopicFrm, OkListsTheChosenTopicsInReverseOrderOfSelection)
{
    // Before any expansion, the model holds only the root Все.
    EXPECT_EQ(topics->topicsModel->rowCount(), 1);
    QStandardItem *parades = path({QStringLiteral("Все"), QStringLiteral("Парады")});
    QStandardItem *architecture = path({QStringLiteral("Все"), QStringLiteral("Архитектура")});
    QStandardItem *square = path({QStringLiteral("Все"), QStringLiteral("Парады"), QStringLiteral("Москва"),
                                  QStringLiteral("Красная площадь")});
    ASSERT_TRUE(parades && architecture && square);
    click(parades);
    click(architecture, Qt::ControlModifier);
    click(square, Qt::ControlModifier);
    topics->btnOk->click();
    EXPECT_EQ(topics->result(), QDialog::Accepted);
    // The selection was Парады, Архитектура, Красная площадь; listed in reverse, the last comes
    // first with its id path 3.4.5, and the root's id is never included.
    EXPECT_EQ(topics->TopicCodes, QStringLiteral("3.4.5.;2.;3.;"));
    EXPECT_EQ(topics->TopicNames, QStringLiteral("Красная площадь; Архитектура; Парады; "));

    // A plain click selects one node; a level-3 topic carries its whole path.
    topics->show();
    QStandardItem *domes = path({QStringLiteral("Все"), QStringLiteral("Архитектура"), QStringLiteral("Храмы"),
                                 QStringLiteral("Купола")});
    ASSERT_TRUE(domes);
    // Each plain click replaces the selection, so only Купола, with path 2.6.7, remains.
    click(path({QStringLiteral("Все"), QStringLiteral("Парады")}));
    click(domes);
    topics->btnOk->click();
    EXPECT_EQ(topics->TopicCodes, QStringLiteral("2.6.7.;"));
    EXPECT_EQ(topics->TopicNames, QStringLiteral("Купола; "));

    // Nothing selected: both results are empty.
    topics->show();
    // Showing again clears the selection, so OK gets nothing.
    topics->btnOk->click();
    EXPECT_EQ(topics->TopicCodes, QString());
    EXPECT_EQ(topics->TopicNames, QString());
}

TEST_F(TopicFrm, RightClickAddsTheNodeToTheSelectionAndOpensTheMenu)
{
    QStandardItem *parades = path({QStringLiteral("Все"), QStringLiteral("Парады")});
    QStandardItem *architecture = path({QStringLiteral("Все"), QStringLiteral("Архитектура")});
    click(parades);
    QTreeView *tv = topics->tvTopics;
    // A right click makes Архитектура current while Парады stays selected.
    QTest::mouseClick(tv->viewport(), Qt::RightButton, {}, tv->visualRect(architecture->index()).center());
    EXPECT_EQ(topics->currentNode(), architecture);
    const QPoint at = tv->visualRect(architecture->index()).center();
    // The menu is opened by sending the context-menu event to the viewport directly.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tv->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tv->viewport(), &menu);
    EXPECT_TRUE(topics->TopicPopup->isVisible());
    // The right-clicked node joins the selection after the node chosen before it.
    EXPECT_EQ(topics->selectedInOrder(), QList<QStandardItem *>({parades, architecture}));
    // The commands act on the node that was right-clicked.
    dialogs.answerInput(QStringLiteral("Зодчество"));
    // N4 renames the current node, which is the one right-clicked, with the scripted answer.
    topics->N4->trigger();
    EXPECT_EQ(architecture->text(), QStringLiteral("Зодчество"));
    // Closes the popup that the sent event left open.
    topics->TopicPopup->close();
}

TEST_F(TopicFrm, LevelZeroTopicAddsAnEmptyPath)
{
    // Items get parents only inside a model; the model owns both items and deletes them when the
    // test ends.
    QStandardItemModel model;
    auto *all = new QStandardItem(QStringLiteral("Все"));
    // Qt::UserRole holds the topic id that the codes are built from.
    all->setData(1, Qt::UserRole);
    auto *rubric = new QStandardItem(QStringLiteral("Парады"));
    rubric->setData(3, Qt::UserRole);
    all->appendRow(rubric);
    model.appendRow(all);
    // The selection order Все, Парады is reversed, so Парады's '3.' comes first; Все, at level 0,
    // adds an empty path, so only ';' follows.
    const card::TopicChoice choice = card::buildTopicChoice({all, rubric});
    EXPECT_EQ(choice.codes, QStringLiteral("3.;;"));
    EXPECT_EQ(choice.names, QStringLiteral("Парады; Все; "));
}

TEST_F(TopicFrm, NewTopicIgnoresTheUnchangedOrCancelledName)
{
    const int before = topicCount();
    // nullopt answers as a cancelled box; returning the preset unchanged is the second case, and
    // neither adds a row.
    dialogs.answerInput(std::nullopt);
    topics->N1->trigger();
    dialogs.answerInput(QStringLiteral("Новая рубрика"));
    topics->N1->trigger();
    EXPECT_EQ(topicCount(), before);
    // The last recorded call shows what the box asked and what text it preset.
    const auto asked = dialogs.calls().last();
    EXPECT_EQ(asked.kind, QStringLiteral("inputBox"));
    EXPECT_EQ(asked.caption, QStringLiteral("Название для рубрики"));
    EXPECT_EQ(asked.text, QStringLiteral("Введите название рубрики"));
    EXPECT_EQ(asked.preset, QStringLiteral("Новая рубрика"));

    // Any other name, with an apostrophe too, becomes a level-1 rubric under the first node.
    dialogs.answerInput(QStringLiteral("Д'Артаньян"));
    topics->N1->trigger();
    EXPECT_EQ(topicCount(), before + 1);
    // count() reads parent_id here; the doubled quote matches the apostrophe in SQL, and 1 is the
    // id of Все.
    EXPECT_EQ(count(QStringLiteral("SELECT parent_id FROM topics WHERE topic = 'Д''Артаньян'")), 1);
    QStandardItem *all = node(QStringLiteral("Все"));
    // The new rubric is appended as the last child of the first node.
    EXPECT_EQ(all->child(all->rowCount() - 1)->text(), QStringLiteral("Д'Артаньян"));
}

TEST_F(TopicFrm, RenameChangesTheNodeAndTheTableUnlessTheNameIsTheSame)
{
    QStandardItem *parades = path({QStringLiteral("Все"), QStringLiteral("Парады")});
    makeCurrent(parades);
    // Answering with the current name, which is also the preset, changes nothing.
    dialogs.answerInput(QStringLiteral("Парады"));
    topics->N4->trigger();
    EXPECT_EQ(dialogs.calls().last().preset, QStringLiteral("Парады"));
    EXPECT_EQ(dialogs.calls().last().text, QStringLiteral("Введите новое название"));
    dialogs.answerInput(std::nullopt);
    topics->N4->trigger();
    EXPECT_EQ(parades->text(), QStringLiteral("Парады"));

    dialogs.answerInput(QStringLiteral("Шествия"));
    topics->N4->trigger();
    EXPECT_EQ(parades->text(), QStringLiteral("Шествия"));
    // Id 3 is the row for Парады, so the rename reached the table as well.
    store::Result r = db->MyServer.query(QStringLiteral("SELECT topic FROM topics WHERE id = 3"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.text(0), QStringLiteral("Шествия"));
}

TEST_F(TopicFrm, SubtopicUnderAnUnexpandedNodeShowsOnce)
{
    QStandardItem *all = node(QStringLiteral("Все"));
    topics->tvTopics->expand(all->index());
    QStandardItem *architecture = node(QStringLiteral("Архитектура"), all);
    ASSERT_EQ(architecture->rowCount(), 1); // the placeholder: never expanded
    makeCurrent(architecture);
    dialogs.answerInput(QStringLiteral("Мосты"));
    topics->N2->trigger();
    // Expanding now reads the children of Архитектура from the table, which already holds Мосты,
    // and the list below shows each child once.
    topics->tvTopics->expand(architecture->index());
    QStringList children;
    for (int i = 0; i < architecture->rowCount(); ++i)
        children << architecture->child(i)->text();
    EXPECT_EQ(children, QStringList({QStringLiteral("Храмы"), QStringLiteral("Мосты")}));
}

TEST_F(TopicFrm, DeleteAsksFirstAndTakesTheSubtreeOffTheTree)
{
    QStandardItem *architecture = path({QStringLiteral("Все"), QStringLiteral("Архитектура")});
    makeCurrent(architecture);
    // The scripted answer serves the next box, and No keeps all seven rows.
    dialogs.answerButton(QMessageBox::No);
    topics->N3->trigger();
    EXPECT_EQ(topicCount(), 7);
    EXPECT_EQ(dialogs.messages().last().text, QStringLiteral("Уверены, что хотите удалить рубрику «Архитектура»?"));
    EXPECT_EQ(dialogs.messages().last().caption, QStringLiteral("Удаление"));

    dialogs.answerButton(QMessageBox::Yes);
    topics->N3->trigger();
    // The topic and its direct children go; the grandchild's row stays, out of the tree.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM topics WHERE id IN (2, 6)")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM topics WHERE id = 7")), 1);
    // The node is gone from under Все in the tree as well.
    EXPECT_EQ(node(QStringLiteral("Архитектура"), node(QStringLiteral("Все"))), nullptr);

    // With no current node the commands do nothing.
    topics->tvTopics->setCurrentIndex({});
    topics->N3->trigger();
    topics->N4->trigger();
    // Seven rows less ids 2 and 6 leaves five, and neither command changed that.
    EXPECT_EQ(topicCount(), 5);
}

TEST_F(TopicFrm, ExpandAllLoadsEveryLevelAndShowingStartsAfresh)
{
    topics->miExpandAll->trigger();
    // No path() call expands anything here; node() finds Купола only because expand-all read every
    // level.
    QStandardItem *domes = node(QStringLiteral("Купола"),
                                node(QStringLiteral("Храмы"), node(QStringLiteral("Архитектура"), node(QStringLiteral("Все")))));
    ASSERT_NE(domes, nullptr);
    EXPECT_TRUE(topics->tvTopics->isExpanded(domes->parent()->index()));
    topics->miCollapseAll->trigger();
    EXPECT_FALSE(topics->tvTopics->isExpanded(node(QStringLiteral("Все"))->index()));

    click(node(QStringLiteral("Все")));
    topics->btnCancel->click();
    topics->show();
    EXPECT_TRUE(topics->tvTopics->selectionModel()->selectedIndexes().isEmpty());
    // Showing again collapsed Все and replaced its children with the single placeholder.
    EXPECT_EQ(node(QStringLiteral("Все"))->rowCount(), 1); // collapsed and read afresh
}
