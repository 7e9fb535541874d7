<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>DbError</name>
    <message>
        <source>Command text does not return a result set.</source>
        <translation>命令文本不返回结果集。</translation>
    </message>
    <message>
        <source>Not a valid password.</source>
        <translation>密码无效。</translation>
    </message>
    <message>
        <source>Could not read file &apos;%1&apos;.</source>
        <translation>无法读取文件“%1”。</translation>
    </message>
    <message>
        <source>&apos;%1&apos; holds no PostgreSQL connection URI.</source>
        <translation>“%1”中没有 PostgreSQL 连接地址。</translation>
    </message>
    <message>
        <source>&apos;%1&apos; must not hold a password.</source>
        <translation>“%1”中不得写入密码。</translation>
    </message>
    <message>
        <source>Could not find file &apos;%1&apos;.</source>
        <translation>找不到文件“%1”。</translation>
    </message>
    <message>
        <source>Only a database file can be copied whole; a server database is backed up by the server&apos;s own tools.</source>
        <translation>只有数据库文件可以整体复制；服务器上的数据库请用服务器自带的工具备份。</translation>
    </message>
    <message>
        <source>The backup file is the database itself.</source>
        <translation>备份文件就是数据库本身。</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a folder.</source>
        <translation>“%1”是一个文件夹。</translation>
    </message>
    <message>
        <source>The backup file could not be closed.</source>
        <translation>备份文件无法关闭。</translation>
    </message>
    <message>
        <source>The file is damaged.</source>
        <translation>文件已损坏。</translation>
    </message>
    <message>
        <source>Not a backup file.</source>
        <translation>不是备份文件。</translation>
    </message>
    <message>
        <source>Row cannot be located for updating. Some values may have been changed since it was last read.</source>
        <translation>无法定位要更新的记录。自上次读取以来，某些值可能已被更改。</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid floating point value</source>
        <translation>“%1”不是有效的数值</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; cannot be modified</source>
        <translation>字段“%1”不能修改</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is too long for field &apos;%2&apos; (at most %3 characters)</source>
        <translation>“%1”对字段“%2”太长（最多 %3 个字符）</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>“%1”不是有效的整数</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid date</source>
        <translation>“%1”不是有效的日期</translation>
    </message>
    <message>
        <source>Cannot perform this operation on a closed dataset</source>
        <translation>数据集已关闭，无法执行此操作</translation>
    </message>
    <message>
        <source>Command text was not set for the command object.</source>
        <translation>命令对象没有设置命令文本。</translation>
    </message>
    <message>
        <source>Operation cancelled</source>
        <translation>操作已取消</translation>
    </message>
    <message>
        <source>Dataset not in edit or insert mode</source>
        <translation>数据集不在编辑或插入状态</translation>
    </message>
    <message>
        <source>Cannot modify a read-only dataset.</source>
        <translation>无法修改只读数据集。</translation>
    </message>
    <message>
        <source>Cannot perform this operation on an empty dataset</source>
        <translation>数据集为空，无法执行此操作</translation>
    </message>
    <message>
        <source>Could not update; currently locked by another user.</source>
        <translation>无法更新：该记录正被其他用户锁定。</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. %2</source>
        <translation>无法创建文件“%1”。%2</translation>
    </message>
    <message>
        <source>Out of memory</source>
        <translation>内存不足</translation>
    </message>
</context>
<context>
    <name>SystemText</name>
    <message>
        <source>Permission denied</source>
        <translation>没有权限</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>没有那个文件或目录</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>磁盘空间不足</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>只读文件系统</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>是一个目录</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>不是目录</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>超出磁盘配额</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>文件名太长</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>输入/输出错误</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>未知错误</translation>
    </message>
    <message>
        <source>database is locked</source>
        <translation>数据库已被锁定</translation>
    </message>
    <message>
        <source>attempt to write a readonly database</source>
        <translation>试图写入只读数据库</translation>
    </message>
    <message>
        <source>disk I/O error</source>
        <translation>磁盘读写错误</translation>
    </message>
    <message>
        <source>database disk image is malformed</source>
        <translation>数据库文件已损坏</translation>
    </message>
    <message>
        <source>file is not a database</source>
        <translation>文件不是数据库</translation>
    </message>
    <message>
        <source>unable to open database file</source>
        <translation>无法打开数据库文件</translation>
    </message>
    <message>
        <source>database or disk is full</source>
        <translation>数据库或磁盘已满</translation>
    </message>
    <message>
        <source>UNIQUE constraint failed</source>
        <translation>违反唯一约束</translation>
    </message>
    <message>
        <source>NOT NULL constraint failed</source>
        <translation>必填项为空</translation>
    </message>
    <message>
        <source>CHECK constraint failed</source>
        <translation>违反检查约束</translation>
    </message>
</context>
</TS>
