// The topic chooser never acts on a node nobody chose, and Shift spans no range.
#include "CardFixture.h"

#include <QApplication>
#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

class TopicFocus : public CardFixture
{
protected:
    void SetUp() override
    {
        CardFixture::SetUp();
        db->MyServer.execute(QStringLiteral("INSERT INTO topics (id, topic, parent_id) VALUES (1, 'Все', 0), "
                                            "(2, 'Архитектура', 1), (3, 'Парады', 1), (4, 'Люди', 1)"));
        topics->show();
        topics->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(topics.get()));
        topics->tvTopics->expand(topics->topicsModel->index(0, 0));
    }
    QModelIndex topic(int row) const { return topics->topicsModel->index(row, 0, topics->topicsModel->index(0, 0)); }
    void click(const QModelIndex &index, Qt::KeyboardModifiers modifiers = {})
    {
        QTreeView *tv = topics->tvTopics;
        QTest::mouseClick(tv->viewport(), Qt::LeftButton, modifiers, tv->visualRect(index).center());
    }
    QStringList selected() const
    {
        QStringList out;
        for (QStandardItem *n : topics->selectedInOrder())
            out << n->text();
        return out;
    }
    int topicCount() { return count(QStringLiteral("SELECT COUNT(*) FROM topics")); }
};

TEST_F(TopicFocus, FocusOnTheTreeMakesNoNodeCurrentAndCommandsThenDoNothing)
{
    // The dialog gives its tree the focus, or the user tabs into it.
    topics->tvTopics->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), topics->tvTopics);
    EXPECT_FALSE(topics->tvTopics->currentIndex().isValid());
    EXPECT_EQ(topics->currentNode(), nullptr);

    // A right click on empty space, then the commands on the current node.
    QTreeView *tv = topics->tvTopics;
    const QPoint empty(5, tv->viewport()->height() - 5);
    ASSERT_FALSE(tv->indexAt(empty).isValid());
    QTest::mouseClick(tv->viewport(), Qt::RightButton, {}, empty);
    topics->TopicPopup->hide();
    topics->N3->trigger(); // "Удалить"
    topics->N2->trigger(); // "Новая подрубрика..."
    topics->N4->trigger(); // "Переименовать..."
    EXPECT_TRUE(dialogs.calls().isEmpty());
    EXPECT_EQ(topicCount(), 4);
    EXPECT_TRUE(selected().isEmpty());
}

TEST_F(TopicFocus, PlainClickSelectsOneCtrlAddsShiftSpansNoRange)
{
    click(topic(0));
    EXPECT_EQ(selected(), QStringList{"Архитектура"});
    click(topic(2), Qt::ControlModifier);
    EXPECT_EQ(selected(), (QStringList{"Архитектура", "Люди"}));
    click(topic(0), Qt::ShiftModifier); // no range from "Люди" up to here
    EXPECT_EQ(selected(), QStringList{"Архитектура"});
    click(topic(2), Qt::ShiftModifier);
    EXPECT_EQ(selected(), QStringList{"Люди"});
    click(topic(0), Qt::ControlModifier | Qt::ShiftModifier); // adds one, as Ctrl does
    EXPECT_EQ(selected(), (QStringList{"Люди", "Архитектура"}));
    QTest::keyClick(topics->tvTopics, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selected(), QStringList{"Парады"});
    click(topic(1));
    EXPECT_EQ(selected(), QStringList{"Парады"});
}

} // namespace
