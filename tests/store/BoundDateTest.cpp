/*
 * Binds a QDate and a QDateTime as statement parameters on the embedded server and reads both
 * columns back as text.
 */
#include "TestEnv.h"

#include "store/Connection.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

TEST(Connection, BoundDatesReachTheEmbeddedServer)
{
    const QString name = testenv::uniqueDatabaseName();
    testenv::createCatalogue(name);
    auto c = testenv::connect(name);
    c->executeBound(QStringLiteral("INSERT INTO publications (doc_id, p_date) VALUES (?, ?)"), {1, QDate(1961, 4, 12)});
    c->executeBound(QStringLiteral("INSERT INTO documents (caption, create_date) VALUES (?, ?)"),
                    {QStringLiteral("x"), QDateTime(QDate(2001, 1, 2), QTime(10, 20, 30))});
    store::Result r = c->query(QStringLiteral("SELECT p_date FROM publications"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.text(0), QStringLiteral("1961-04-12"));
    store::Result d = c->query(QStringLiteral("SELECT create_date FROM documents"));
    ASSERT_TRUE(d.next());
    EXPECT_EQ(d.text(0), QStringLiteral("2001-01-02"));
}
