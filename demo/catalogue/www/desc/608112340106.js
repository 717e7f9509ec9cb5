var desc='<p>六种坚果果干科学配比，每日一袋。</p><p><img src="{{base}}/img/0106_desc1.jpg" align="absmiddle"></p><p><img src="{{base}}/img/0106_desc2.jpg" align="absmiddle"></p>';
