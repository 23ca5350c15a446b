-- The sequence file (sequences.db) of an embedded register. The session draws
-- numbers from it over a connection of its own that commits each draw at
-- once, so a number drawn inside a transaction that is rolled back stays
-- used. VALUE is the last number drawn; the first draw gives 1.

CREATE TABLE SEQUENCES (
    NAME  TEXT PRIMARY KEY,
    VALUE INTEGER NOT NULL
);

INSERT INTO SEQUENCES (NAME, VALUE) VALUES ('INVENT_ARMS_SEQ', 0);
INSERT INTO SEQUENCES (NAME, VALUE) VALUES ('INVENT_DEVS_SEQ', 0);
INSERT INTO SEQUENCES (NAME, VALUE) VALUES ('INVENT_SHIPS_SEQ', 0);
