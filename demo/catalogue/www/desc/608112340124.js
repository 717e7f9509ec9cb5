var desc='<p>复古胶片相机 傻瓜相机 学生入门 送胶卷</p><p><img src="{{base}}/img/0107_desc1.jpg" align="absmiddle"></p>';
