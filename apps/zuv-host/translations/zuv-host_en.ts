<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>zuv::hostapp::MainWindow</name>
    <message numerus="yes">
        <source> (display shortened: %n entities not or not wholly shown, too many block entities)</source>
        <translation>
            <numerusform> (display shortened: %n entity not or not wholly shown, too many block entities)</numerusform>
            <numerusform> (display shortened: %n entities not or not wholly shown, too many block entities)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n entities</source>
        <translation>
            <numerusform>%n entity</numerusform>
            <numerusform>%n entities</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %n model-space entities</source>
        <translation>
            <numerusform>%1: %n model-space entity</numerusform>
            <numerusform>%1: %n model-space entities</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n selected</source>
        <translation>
            <numerusform>%n selected</numerusform>
            <numerusform>%n selected</numerusform>
        </translation>
    </message>
</context>
</TS>
