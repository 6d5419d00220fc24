-- A 1.3.3 VERSION table whose conversion was cut off while the old columns were dropped.
CREATE TABLE VERSION (SUBNUM INTEGER, ID TEXT(255), DATA TEXT(255));
INSERT INTO VERSION (ID, DATA) VALUES ('VERSION', '1.3.3');
