-- Structure 3.1: the current VERSION layout, no patch recorded yet.
CREATE TABLE VERSION (ID TEXT(255), DATA TEXT(255));
INSERT INTO VERSION (ID, DATA) VALUES ('VERSION', '3.1');
