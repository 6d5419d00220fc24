-- The columns of the codifier's code table that a catalogue of every structure has (the fixtures keep
-- only what the older patches read); a sortament's creation at 4.0 makes its code table.
ALTER TABLE CODIFICATIONTABLE ADD NAME TEXT(255);
ALTER TABLE CODIFICATIONTABLE ADD STATUS INTEGER;
ALTER TABLE CODIFICATIONTABLE ADD CODESIZE INTEGER;
ALTER TABLE CODIFICATIONTABLE ADD OPTIONS INTEGER;
ALTER TABLE CODIFICATIONTABLE ADD ATTRIBUTE INTEGER;
