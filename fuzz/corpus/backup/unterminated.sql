INSERT INTO t VALUES ('never closed;
